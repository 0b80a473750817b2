#pragma once
// Feature information: which features of a trading system a user (or the
// trading system as a whole) may use, and with which permissions, privileges
// or contribution rights.
//
// KVATPFeatureInfo is the abstract feature; the five features derive from it,
// each with its properties, whole-value setters (which mark the feature as
// carrying information) and named-bit setters (which change the bits only).
// KVATPFeatureSetInfo owns at most one feature per id, in the order first
// added, reads and writes their nested wire form and fills the interface's
// KVATI_FEATURE_LIST_DESC.
//
// Wire form of one feature: one ByteStream field whose id the caller chooses
// (FEATURE_SET for a trading system's features, USER_FEATURE_SET for a
// user's), holding FEATURE_ID, FEATURE_NAME and FEATURE_PROPERTIES (a nested
// list of the feature's property fields).
//
// Plain values, not synchronised: a set belongs to one thread at a time. Its
// const getters add a missing feature, so even reading a shared set needs the
// owner's lock.

#include "api/ombx_api.h"
#include "platform/export.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPFeatureInfo {
public:
    static constexpr unsigned short FEATURE_SET = 0xFB24;         // ByteStream
    static constexpr unsigned short FEATURE_ID = 0xFB25;          // UInt16
    static constexpr unsigned short FEATURE_NAME = 0xFB26;        // String
    static constexpr unsigned short FEATURE_PROPERTIES = 0xFB27;  // ByteStream
    static constexpr unsigned short USER_FEATURE_SET = 0xFBD5;    // ByteStream

    enum FeatureId : unsigned short { RFQ = 1, INDICATIVE_PRICING = 2, TRADING = 3, ADMIN = 4, SYSTEM = 5 };

    virtual ~KVATPFeatureInfo();

    unsigned short featureId() const { return m_featureId; }
    const KVATUString& featureName() const { return m_featureName; }
    bool haveInfo() const { return m_haveInfo; }
    // Stores the name (empty for null) and marks the feature as carrying information.
    void featureName(const char* name);

    // Nothing without information; otherwise one uncompressed ByteStream field
    // with the given id holding FEATURE_ID, FEATURE_NAME and FEATURE_PROPERTIES.
    virtual void serialise(KVATUByteStream& s, unsigned int fieldId) const;
    // Packs one FEATURE_PROPERTIES field holding every property field.
    virtual void serialiseProperties(KVATUByteStream& s) const = 0;
    // One property field: stores its value, marks the feature as carrying
    // information and answers true; false for any other field.
    virtual bool decode(KVATPField& f) = 0;
    // Zeroes the descriptor, then sets the id, the name (pointing at this
    // feature's name, never null) and the property words.
    virtual void fill(KVATI_FEATURE_SET_DESC& d) const;
    // Empty name, no information, properties 0.
    virtual void clear();
    virtual KVATPFeatureInfo* clone() const = 0;

protected:
    explicit KVATPFeatureInfo(unsigned short featureId) : m_featureId(featureId) {}
    KVATPFeatureInfo(const KVATPFeatureInfo&) = default;
    KVATPFeatureInfo& operator=(const KVATPFeatureInfo&) = default;

    void setHaveInfo() { m_haveInfo = true; }
    // Packs `properties` into `s` as one FEATURE_PROPERTIES field.
    static void packProperties(KVATUByteStream& s, KVATUByteStream& properties);

private:
    uint16_t m_featureId;
    KVATUString m_featureName;
    bool m_haveInfo = false;
};

// Feature 1, "Direct Dealing": RFQ permissions and the user's RFQ tier.
class OMBX_EXPORT KVATPFeatureRFQInfo : public KVATPFeatureInfo {
public:
    static constexpr unsigned short RFQ_PERMISSIONS = 0xFB28;   // UInt16
    static constexpr unsigned short RFQ_USER_TIER_ID = 0xFB40;  // UInt16

    KVATPFeatureRFQInfo() : KVATPFeatureInfo(RFQ) {}
    KVATPFeatureRFQInfo(const KVATPFeatureRFQInfo&) = default;
    KVATPFeatureRFQInfo& operator=(const KVATPFeatureRFQInfo&) = default;
    ~KVATPFeatureRFQInfo() override;

    unsigned short permissions() const { return m_permissions; }
    void permissions(unsigned short v) { m_permissions = v; setHaveInfo(); }
    unsigned short RFQTierId() const { return m_tierId; }
    void RFQTierId(unsigned short v) { m_tierId = v; setHaveInfo(); }

    void setPermissionSubmit() { m_permissions |= 0x0001; }
    void setPermissionQuote() { m_permissions |= 0x0002; }
    void setPermissionViewOnly() { m_permissions |= 0x0004; }
    void setPermissionViewRFQ() { m_permissions |= 0x0008; }
    void setPermissionViewQuote() { m_permissions |= 0x0010; }
    bool hasPermissionSubmit() const { return (m_permissions & 0x0001) != 0; }
    bool hasPermissionQuote() const { return (m_permissions & 0x0002) != 0; }
    bool hasPermissionViewOnly() const { return (m_permissions & 0x0004) != 0; }
    bool hasPermissionViewRFQ() const { return (m_permissions & 0x0008) != 0; }
    bool hasPermissionViewQuote() const { return (m_permissions & 0x0010) != 0; }

    void serialiseProperties(KVATUByteStream& s) const override;
    bool decode(KVATPField& f) override;
    // First word the permissions; the tier id is not part of the descriptor.
    void fill(KVATI_FEATURE_SET_DESC& d) const override;
    void clear() override;
    KVATPFeatureInfo* clone() const override;

private:
    uint16_t m_permissions = 0;
    uint16_t m_tierId = 0;
};

// Feature 2, "Indicative Pricing".
class OMBX_EXPORT KVATPFeatureIndicativePricingInfo : public KVATPFeatureInfo {
public:
    static constexpr unsigned short INDICATIVE_PRICING_PERMISSIONS = 0xFB2B;  // UInt16

    KVATPFeatureIndicativePricingInfo() : KVATPFeatureInfo(INDICATIVE_PRICING) {}
    KVATPFeatureIndicativePricingInfo(const KVATPFeatureIndicativePricingInfo&) = default;
    KVATPFeatureIndicativePricingInfo& operator=(const KVATPFeatureIndicativePricingInfo&) = default;
    ~KVATPFeatureIndicativePricingInfo() override;

    unsigned short permissions() const { return m_permissions; }
    void permissions(unsigned short v) { m_permissions = v; setHaveInfo(); }

    void setPermissionPriceContributor() { m_permissions |= 0x0001; }
    bool hasPermissionPriceContributor() const { return (m_permissions & 0x0001) != 0; }

    void serialiseProperties(KVATUByteStream& s) const override;
    bool decode(KVATPField& f) override;
    void fill(KVATI_FEATURE_SET_DESC& d) const override;
    void clear() override;
    KVATPFeatureInfo* clone() const override;

private:
    uint16_t m_permissions = 0;
};

// Feature 3, "Trading": trading privileges and the contribution mask.
class OMBX_EXPORT KVATPFeatureTradingInfo : public KVATPFeatureInfo {
public:
    static constexpr unsigned short TRADING_FEATURES = 0xFB8F;   // UInt32
    static constexpr unsigned short CONTRIBUTION_MASK = 0xFCA0;  // UInt32

    KVATPFeatureTradingInfo() : KVATPFeatureInfo(TRADING) {}
    KVATPFeatureTradingInfo(const KVATPFeatureTradingInfo&) = default;
    KVATPFeatureTradingInfo& operator=(const KVATPFeatureTradingInfo&) = default;
    ~KVATPFeatureTradingInfo() override;

    unsigned int privileges() const { return m_privileges; }
    void privileges(unsigned int v) { m_privileges = v; setHaveInfo(); }
    unsigned int contributionMask() const { return m_contributionMask; }
    void contributionMask(unsigned int v) { m_contributionMask = v; setHaveInfo(); }

    void setPrivilegeViewMarketData() { m_privileges |= 0x01; }
    void setPrivilegeBidOffer() { m_privileges |= 0x02; }
    void setPrivilegeBuy() { m_privileges |= 0x04; }
    void setPrivilegeSell() { m_privileges |= 0x08; }
    void setPrivilegePIBestPremium() { m_privileges |= 0x10; }
    void setPrivilegePostTrade() { m_privileges |= 0x20; }
    bool hasPrivilegeViewMarketData() const { return (m_privileges & 0x01) != 0; }
    bool hasPrivilegeBidOffer() const { return (m_privileges & 0x02) != 0; }
    bool hasPrivilegeBuy() const { return (m_privileges & 0x04) != 0; }
    bool hasPrivilegeSell() const { return (m_privileges & 0x08) != 0; }
    bool hasPrivilegePIBestPremium() const { return (m_privileges & 0x10) != 0; }
    bool hasPrivilegePostTrade() const { return (m_privileges & 0x20) != 0; }

    void setContributionNone() { m_contributionMask = 0; }
    void setContributionLastPrices() { m_contributionMask |= 0x01; }
    void setContributionPV01Lock() { m_contributionMask |= 0x02; }
    void setContributionAll() { m_contributionMask |= 0x80000000u; }
    bool hasContributionNone() const { return m_contributionMask == 0; }
    bool hasContributionLastPrices() const { return (m_contributionMask & 0x01) != 0; }
    bool hasContributionPV01Lock() const { return (m_contributionMask & 0x02) != 0; }
    bool hasContributionAll() const { return (m_contributionMask & 0x80000000u) != 0; }

    void serialiseProperties(KVATUByteStream& s) const override;
    bool decode(KVATPField& f) override;
    // First word the privileges, second the contribution mask.
    void fill(KVATI_FEATURE_SET_DESC& d) const override;
    void clear() override;
    KVATPFeatureInfo* clone() const override;

private:
    uint32_t m_privileges = 0;
    uint32_t m_contributionMask = 0;
};

// Feature 4, "Admin".
class OMBX_EXPORT KVATPFeatureAdminInfo : public KVATPFeatureInfo {
public:
    static constexpr unsigned short SELF_ADMIN_FEATURES = 0xFB91;  // UInt32

    KVATPFeatureAdminInfo() : KVATPFeatureInfo(ADMIN) {}
    KVATPFeatureAdminInfo(const KVATPFeatureAdminInfo&) = default;
    KVATPFeatureAdminInfo& operator=(const KVATPFeatureAdminInfo&) = default;
    ~KVATPFeatureAdminInfo() override;

    unsigned int privileges() const { return m_privileges; }
    void privileges(unsigned int v) { m_privileges = v; setHaveInfo(); }

    void setPrivilegeInstall() { m_privileges |= 0x01; }
    bool hasPrivilegeInstall() const { return (m_privileges & 0x01) != 0; }

    void serialiseProperties(KVATUByteStream& s) const override;
    bool decode(KVATPField& f) override;
    void fill(KVATI_FEATURE_SET_DESC& d) const override;
    void clear() override;
    KVATPFeatureInfo* clone() const override;

private:
    uint32_t m_privileges = 0;
};

// Feature 5, "System": the kinds of user the login may act as.
class OMBX_EXPORT KVATPFeatureSystemInfo : public KVATPFeatureInfo {
public:
    static constexpr unsigned short SYSTEM_FEATURES = 0xFB90;  // UInt32

    KVATPFeatureSystemInfo() : KVATPFeatureInfo(SYSTEM) {}
    KVATPFeatureSystemInfo(const KVATPFeatureSystemInfo&) = default;
    KVATPFeatureSystemInfo& operator=(const KVATPFeatureSystemInfo&) = default;
    ~KVATPFeatureSystemInfo() override;

    unsigned int privileges() const { return m_privileges; }
    void privileges(unsigned int v) { m_privileges = v; setHaveInfo(); }

    void setPrivilegeTradingUser() { m_privileges |= 0x01; }
    void setPrivilegeOperatorUser() { m_privileges |= 0x02; }
    void setPrivilegeTradefeedUser() { m_privileges |= 0x04; }
    void setPrivilegeDatafeedUser() { m_privileges |= 0x08; }
    void setPrivilegeBrokerUser() { m_privileges |= 0x10; }
    void setPrivilegeZIZISupervisorUser() { m_privileges |= 0x20; }
    void setPrivilegeAlltradesUser() { m_privileges |= 0x40; }
    bool hasPrivilegeTradingUser() const { return (m_privileges & 0x01) != 0; }
    bool hasPrivilegeOperatorUser() const { return (m_privileges & 0x02) != 0; }
    bool hasPrivilegeTradefeedUser() const { return (m_privileges & 0x04) != 0; }
    bool hasPrivilegeDatafeedUser() const { return (m_privileges & 0x08) != 0; }
    bool hasPrivilegeBrokerUser() const { return (m_privileges & 0x10) != 0; }
    bool hasPrivilegeZIZISupervisorUser() const { return (m_privileges & 0x20) != 0; }
    bool hasPrivilegeAlltradesUser() const { return (m_privileges & 0x40) != 0; }

    void serialiseProperties(KVATUByteStream& s) const override;
    bool decode(KVATPField& f) override;
    void fill(KVATI_FEATURE_SET_DESC& d) const override;
    void clear() override;
    KVATPFeatureInfo* clone() const override;

private:
    uint32_t m_privileges = 0;
};

class OMBX_EXPORT KVATPFeatureSetInfo {
public:
    KVATPFeatureSetInfo();
    // Deep: a clone of every feature, in order.
    KVATPFeatureSetInfo(const KVATPFeatureSetInfo& other);
    KVATPFeatureSetInfo& operator=(const KVATPFeatureSetInfo& other);
    ~KVATPFeatureSetInfo();

    // The feature of that id; a missing one is first appended empty (without
    // information), by the const getters too.
    const KVATPFeatureRFQInfo& getRFQInfo() const;
    const KVATPFeatureIndicativePricingInfo& getIndicativePricingInfo() const;
    const KVATPFeatureTradingInfo& getTradingInfo() const;
    const KVATPFeatureAdminInfo& getAdminInfo() const;
    const KVATPFeatureSystemInfo& getSystemInfo() const;
    KVATPFeatureRFQInfo& instanceRFQInfo();
    KVATPFeatureIndicativePricingInfo& instanceIndicativePricingInfo();
    KVATPFeatureTradingInfo& instanceTradingInfo();
    KVATPFeatureAdminInfo& instanceAdminInfo();
    KVATPFeatureSystemInfo& instanceSystemInfo();

    // Finds or adds the feature of the argument's id and copies the argument into it.
    void set(const KVATPFeatureRFQInfo& f);
    void set(const KVATPFeatureIndicativePricingInfo& f);
    void set(const KVATPFeatureTradingInfo& f);
    void set(const KVATPFeatureAdminInfo& f);
    void set(const KVATPFeatureSystemInfo& f);

    // Clears every feature; the features stay in the set.
    void clear();
    // The features in set order (the set owns them).
    const KVTPtrSlist<KVATPFeatureInfo>& features() const { return m_features; }

    // Every feature with information as one field of the given id, in set order.
    void serialise(KVATUByteStream& s, unsigned int fieldId) const;
    // Reads one feature field, which may carry several features one after the
    // other; true. An unknown feature id is reported (20008, INFORMATION) and
    // skipped, and so is a field that is not a plain nested list (then false).
    // A malformed nested list throws KVATUException with what was read kept.
    bool decode(KVATPField& f);

    // A new array of one descriptor per feature with information, in set
    // order (count 0 gives an empty allocation). The names point into the
    // features: the list is valid while the set lives unchanged. Release it
    // with clear(list).
    void fill(KVATI_FEATURE_LIST_DESC& list) const;
    // Frees the array of a filled list; pointer null and count 0.
    void clear(KVATI_FEATURE_LIST_DESC& list) const;

private:
    // The feature of the id, appended empty for ids 1-5 when missing; null
    // for any other id.
    KVATPFeatureInfo* getFeatureOnId(unsigned int id) const;
    void appendClones(const KVATPFeatureSetInfo& other);

    mutable KVTPtrSlist<KVATPFeatureInfo> m_features;
};
