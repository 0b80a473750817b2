#pragma once
// Feature information: which features of a trading system a user (or the
// trading system as a whole) may use, and with which permissions, privileges
// or contribution rights.
//
// KVATPFeatureInfo holds what every feature has and reads and writes it from
// one table of the features' property fields; the five features derive from
// it, each naming its properties, whole-value setters (which mark the feature
// as carrying information) and named-bit setters (which change the bits only).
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

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPFeatureInfo : public KVATPFieldIds {
public:
    enum FeatureId : unsigned short { RFQ = 1, INDICATIVE_PRICING = 2, TRADING = 3, ADMIN = 4, SYSTEM = 5 };

    virtual ~KVATPFeatureInfo();

    unsigned short featureId() const { return m_featureId; }
    const KVATUString& featureName() const { return m_featureName; }
    bool haveInfo() const { return m_haveInfo; }
    // Stores the name (empty for null) and marks the feature as carrying information.
    void featureName(const char* name);

    // The five features differ only in their property fields: their ids,
    // their widths (UInt16 or UInt32) and the descriptor words they fill,
    // which one table in feature_info.cpp lists. What follows works from it.

    // Nothing without information; otherwise one uncompressed ByteStream field
    // with the given id holding FEATURE_ID, FEATURE_NAME and FEATURE_PROPERTIES.
    virtual void serialise(KVATUByteStream& s, unsigned int fieldId) const;
    // Packs one FEATURE_PROPERTIES field holding every property field, in
    // table order, zero values included.
    virtual void serialiseProperties(KVATUByteStream& s) const;
    // One property field: stores its value, marks the feature as carrying
    // information and answers true; false for any other field.
    virtual bool decode(KVATPField& f);
    // Zeroes the descriptor, then sets the id, the name (pointing at this
    // feature's name, never null) and the property words.
    virtual void fill(KVATI_FEATURE_SET_DESC& d) const;
    // Empty name, no information, properties 0.
    virtual void clear();
    // A new feature of the same class and value.
    virtual KVATPFeatureInfo* clone() const;

protected:
    explicit KVATPFeatureInfo(unsigned short featureId) : m_featureId(featureId) {}
    KVATPFeatureInfo(const KVATPFeatureInfo&) = default;
    KVATPFeatureInfo& operator=(const KVATPFeatureInfo&) = default;

    // Property values by their index in the feature's row of the table. Only
    // the whole-value setter marks the feature as carrying information.
    uint32_t property(unsigned int index) const { return m_properties[index]; }
    void setProperty(unsigned int index, uint32_t value)
    {
        m_properties[index] = value;
        m_haveInfo = true;
    }
    void setBits(unsigned int index, uint32_t bits) { m_properties[index] |= bits; }
    void clearProperty(unsigned int index) { m_properties[index] = 0; }
    bool hasBits(unsigned int index, uint32_t bits) const { return (m_properties[index] & bits) != 0; }

    void setHaveInfo() { m_haveInfo = true; }

private:
    uint16_t m_featureId;
    KVATUString m_featureName;
    bool m_haveInfo = false;
    uint32_t m_properties[2] = {0, 0};
};

// Feature 1, "Direct Dealing": RFQ permissions and the user's RFQ tier.
class OMBX_EXPORT KVATPFeatureRFQInfo : public KVATPFeatureInfo {
public:
    // How some of its fields travel: RFQ_PERMISSIONS: UInt16, descriptor
    // word 1; RFQ_USER_TIER_ID: UInt16, not in the descriptor.

    KVATPFeatureRFQInfo() : KVATPFeatureInfo(RFQ) {}
    KVATPFeatureRFQInfo(const KVATPFeatureRFQInfo&) = default;
    KVATPFeatureRFQInfo& operator=(const KVATPFeatureRFQInfo&) = default;
    ~KVATPFeatureRFQInfo() override;

    unsigned short permissions() const { return static_cast<unsigned short>(property(PERMISSIONS)); }
    void permissions(unsigned short v) { setProperty(PERMISSIONS, v); }
    unsigned short RFQTierId() const { return static_cast<unsigned short>(property(TIER_ID)); }
    void RFQTierId(unsigned short v) { setProperty(TIER_ID, v); }

    void setPermissionSubmit() { setBits(PERMISSIONS, 0x0001); }
    void setPermissionQuote() { setBits(PERMISSIONS, 0x0002); }
    void setPermissionViewOnly() { setBits(PERMISSIONS, 0x0004); }
    void setPermissionViewRFQ() { setBits(PERMISSIONS, 0x0008); }
    void setPermissionViewQuote() { setBits(PERMISSIONS, 0x0010); }
    bool hasPermissionSubmit() const { return hasBits(PERMISSIONS, 0x0001); }
    bool hasPermissionQuote() const { return hasBits(PERMISSIONS, 0x0002); }
    bool hasPermissionViewOnly() const { return hasBits(PERMISSIONS, 0x0004); }
    bool hasPermissionViewRFQ() const { return hasBits(PERMISSIONS, 0x0008); }
    bool hasPermissionViewQuote() const { return hasBits(PERMISSIONS, 0x0010); }

private:
    enum Property : unsigned int { PERMISSIONS, TIER_ID };
};

// Feature 2, "Indicative Pricing".
class OMBX_EXPORT KVATPFeatureIndicativePricingInfo : public KVATPFeatureInfo {
public:
    // How some of its fields travel: INDICATIVE_PRICING_PERMISSIONS: UInt16,
    // descriptor word 1.

    KVATPFeatureIndicativePricingInfo() : KVATPFeatureInfo(INDICATIVE_PRICING) {}
    KVATPFeatureIndicativePricingInfo(const KVATPFeatureIndicativePricingInfo&) = default;
    KVATPFeatureIndicativePricingInfo& operator=(const KVATPFeatureIndicativePricingInfo&) = default;
    ~KVATPFeatureIndicativePricingInfo() override;

    unsigned short permissions() const { return static_cast<unsigned short>(property(PERMISSIONS)); }
    void permissions(unsigned short v) { setProperty(PERMISSIONS, v); }

    void setPermissionPriceContributor() { setBits(PERMISSIONS, 0x0001); }
    bool hasPermissionPriceContributor() const { return hasBits(PERMISSIONS, 0x0001); }

private:
    enum Property : unsigned int { PERMISSIONS };
};

// Feature 3, "Trading": trading privileges and the contribution mask.
class OMBX_EXPORT KVATPFeatureTradingInfo : public KVATPFeatureInfo {
public:
    // How some of its fields travel: TRADING_FEATURES: UInt32, descriptor
    // word 1; CONTRIBUTION_MASK: UInt32, descriptor word 2.

    KVATPFeatureTradingInfo() : KVATPFeatureInfo(TRADING) {}
    KVATPFeatureTradingInfo(const KVATPFeatureTradingInfo&) = default;
    KVATPFeatureTradingInfo& operator=(const KVATPFeatureTradingInfo&) = default;
    ~KVATPFeatureTradingInfo() override;

    unsigned int privileges() const { return property(PRIVILEGES); }
    void privileges(unsigned int v) { setProperty(PRIVILEGES, v); }
    unsigned int contributionMask() const { return property(CONTRIBUTION); }
    void contributionMask(unsigned int v) { setProperty(CONTRIBUTION, v); }

    void setPrivilegeViewMarketData() { setBits(PRIVILEGES, 0x01); }
    void setPrivilegeBidOffer() { setBits(PRIVILEGES, 0x02); }
    void setPrivilegeBuy() { setBits(PRIVILEGES, 0x04); }
    void setPrivilegeSell() { setBits(PRIVILEGES, 0x08); }
    void setPrivilegePIBestPremium() { setBits(PRIVILEGES, 0x10); }
    void setPrivilegePostTrade() { setBits(PRIVILEGES, 0x20); }
    bool hasPrivilegeViewMarketData() const { return hasBits(PRIVILEGES, 0x01); }
    bool hasPrivilegeBidOffer() const { return hasBits(PRIVILEGES, 0x02); }
    bool hasPrivilegeBuy() const { return hasBits(PRIVILEGES, 0x04); }
    bool hasPrivilegeSell() const { return hasBits(PRIVILEGES, 0x08); }
    bool hasPrivilegePIBestPremium() const { return hasBits(PRIVILEGES, 0x10); }
    bool hasPrivilegePostTrade() const { return hasBits(PRIVILEGES, 0x20); }

    void setContributionNone() { clearProperty(CONTRIBUTION); }
    void setContributionLastPrices() { setBits(CONTRIBUTION, 0x01); }
    void setContributionPV01Lock() { setBits(CONTRIBUTION, 0x02); }
    void setContributionAll() { setBits(CONTRIBUTION, 0x80000000u); }
    bool hasContributionNone() const { return property(CONTRIBUTION) == 0; }
    bool hasContributionLastPrices() const { return hasBits(CONTRIBUTION, 0x01); }
    bool hasContributionPV01Lock() const { return hasBits(CONTRIBUTION, 0x02); }
    bool hasContributionAll() const { return hasBits(CONTRIBUTION, 0x80000000u); }

private:
    enum Property : unsigned int { PRIVILEGES, CONTRIBUTION };
};

// Feature 4, "Admin".
class OMBX_EXPORT KVATPFeatureAdminInfo : public KVATPFeatureInfo {
public:
    // How some of its fields travel: SELF_ADMIN_FEATURES: UInt32, descriptor
    // word 1.

    KVATPFeatureAdminInfo() : KVATPFeatureInfo(ADMIN) {}
    KVATPFeatureAdminInfo(const KVATPFeatureAdminInfo&) = default;
    KVATPFeatureAdminInfo& operator=(const KVATPFeatureAdminInfo&) = default;
    ~KVATPFeatureAdminInfo() override;

    unsigned int privileges() const { return property(PRIVILEGES); }
    void privileges(unsigned int v) { setProperty(PRIVILEGES, v); }

    void setPrivilegeInstall() { setBits(PRIVILEGES, 0x01); }
    bool hasPrivilegeInstall() const { return hasBits(PRIVILEGES, 0x01); }

private:
    enum Property : unsigned int { PRIVILEGES };
};

// Feature 5, "System": the kinds of user the login may act as.
class OMBX_EXPORT KVATPFeatureSystemInfo : public KVATPFeatureInfo {
public:
    // How some of its fields travel: SYSTEM_FEATURES: UInt32, descriptor
    // word 1.

    KVATPFeatureSystemInfo() : KVATPFeatureInfo(SYSTEM) {}
    KVATPFeatureSystemInfo(const KVATPFeatureSystemInfo&) = default;
    KVATPFeatureSystemInfo& operator=(const KVATPFeatureSystemInfo&) = default;
    ~KVATPFeatureSystemInfo() override;

    unsigned int privileges() const { return property(PRIVILEGES); }
    void privileges(unsigned int v) { setProperty(PRIVILEGES, v); }

    void setPrivilegeTradingUser() { setBits(PRIVILEGES, 0x01); }
    void setPrivilegeOperatorUser() { setBits(PRIVILEGES, 0x02); }
    void setPrivilegeTradefeedUser() { setBits(PRIVILEGES, 0x04); }
    void setPrivilegeDatafeedUser() { setBits(PRIVILEGES, 0x08); }
    void setPrivilegeBrokerUser() { setBits(PRIVILEGES, 0x10); }
    void setPrivilegeZIZISupervisorUser() { setBits(PRIVILEGES, 0x20); }
    void setPrivilegeAlltradesUser() { setBits(PRIVILEGES, 0x40); }
    bool hasPrivilegeTradingUser() const { return hasBits(PRIVILEGES, 0x01); }
    bool hasPrivilegeOperatorUser() const { return hasBits(PRIVILEGES, 0x02); }
    bool hasPrivilegeTradefeedUser() const { return hasBits(PRIVILEGES, 0x04); }
    bool hasPrivilegeDatafeedUser() const { return hasBits(PRIVILEGES, 0x08); }
    bool hasPrivilegeBrokerUser() const { return hasBits(PRIVILEGES, 0x10); }
    bool hasPrivilegeZIZISupervisorUser() const { return hasBits(PRIVILEGES, 0x20); }
    bool hasPrivilegeAlltradesUser() const { return hasBits(PRIVILEGES, 0x40); }

private:
    enum Property : unsigned int { PRIVILEGES };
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
    // A field holding a malformed nested list (cut short, or declaring more
    // fields than it holds) changes nothing: false, the exception already in
    // the error log.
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
    // decode's reading, in place; a malformed list throws KVATUException.
    bool decodeFeatures(KVATPField& f);

    mutable KVTPtrSlist<KVATPFeatureInfo> m_features;
};
