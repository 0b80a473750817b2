#include "protocol/session/feature_info.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/core/nested_fields.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/errors/errors.h"

#include <cstring>

namespace {

KVATUErrStr FeatureWarningText(unsigned int id)
{
    return KVATUErrStr("Feature Set Info: [") + KVATPNameMap::FeatureSetToString(static_cast<unsigned short>(id)) +
           "]";
}

void LogUnexpected(unsigned int featureId, unsigned short fieldId)
{
    const KVATUErrStr text = FeatureWarningText(featureId);
    KVATPProtocol::LogUnexpectedFieldWarning(text.data(), fieldId);
}

}  // namespace

// ---------------------------------------------------------------- feature

KVATPFeatureInfo::~KVATPFeatureInfo() = default;

void KVATPFeatureInfo::featureName(const char* name)
{
    m_featureName = name != nullptr ? name : "";
    m_haveInfo = true;
}

void KVATPFeatureInfo::serialise(KVATUByteStream& s, unsigned int fieldId) const
{
    if (!m_haveInfo)
        return;
    KVATUByteStream nested;
    KVATPField::UInt16(FEATURE_ID, m_featureId) >> nested;
    KVATPField::String(FEATURE_NAME, m_featureName.c_str()) >> nested;
    serialiseProperties(nested);
    KVATPField(static_cast<int>(fieldId), nested, KVATUField::NotCompressed) >> s;
}

void KVATPFeatureInfo::packProperties(KVATUByteStream& s, KVATUByteStream& properties)
{
    KVATPField(FEATURE_PROPERTIES, properties, KVATUField::NotCompressed) >> s;
}

void KVATPFeatureInfo::fill(KVATI_FEATURE_SET_DESC& d) const
{
    std::memset(&d, 0, sizeof d);
    d.featureId = m_featureId;
    d.featureName = m_featureName.c_str();
}

void KVATPFeatureInfo::clear()
{
    m_featureName.clear();
    m_haveInfo = false;
}

// ---------------------------------------------------------------- RFQ

KVATPFeatureRFQInfo::~KVATPFeatureRFQInfo() = default;

void KVATPFeatureRFQInfo::serialiseProperties(KVATUByteStream& s) const
{
    KVATUByteStream properties;
    KVATPField::UInt16(RFQ_PERMISSIONS, m_permissions) >> properties;
    KVATPField::UInt16(RFQ_USER_TIER_ID, m_tierId) >> properties;
    packProperties(s, properties);
}

bool KVATPFeatureRFQInfo::decode(KVATPField& f)
{
    if (f.Id() == RFQ_PERMISSIONS)
        m_permissions = f.ValueUInt16Safe();
    else if (f.Id() == RFQ_USER_TIER_ID)
        m_tierId = f.ValueUInt16Safe();
    else
        return false;
    setHaveInfo();
    return true;
}

void KVATPFeatureRFQInfo::fill(KVATI_FEATURE_SET_DESC& d) const
{
    KVATPFeatureInfo::fill(d);
    d.properties1 = m_permissions;
}

void KVATPFeatureRFQInfo::clear()
{
    KVATPFeatureInfo::clear();
    m_permissions = 0;
    m_tierId = 0;
}

KVATPFeatureInfo* KVATPFeatureRFQInfo::clone() const { return new KVATPFeatureRFQInfo(*this); }

// ---------------------------------------------------------------- indicative pricing

KVATPFeatureIndicativePricingInfo::~KVATPFeatureIndicativePricingInfo() = default;

void KVATPFeatureIndicativePricingInfo::serialiseProperties(KVATUByteStream& s) const
{
    KVATUByteStream properties;
    KVATPField::UInt16(INDICATIVE_PRICING_PERMISSIONS, m_permissions) >> properties;
    packProperties(s, properties);
}

bool KVATPFeatureIndicativePricingInfo::decode(KVATPField& f)
{
    if (f.Id() != INDICATIVE_PRICING_PERMISSIONS)
        return false;
    m_permissions = f.ValueUInt16Safe();
    setHaveInfo();
    return true;
}

void KVATPFeatureIndicativePricingInfo::fill(KVATI_FEATURE_SET_DESC& d) const
{
    KVATPFeatureInfo::fill(d);
    d.properties1 = m_permissions;
}

void KVATPFeatureIndicativePricingInfo::clear()
{
    KVATPFeatureInfo::clear();
    m_permissions = 0;
}

KVATPFeatureInfo* KVATPFeatureIndicativePricingInfo::clone() const
{
    return new KVATPFeatureIndicativePricingInfo(*this);
}

// ---------------------------------------------------------------- trading

KVATPFeatureTradingInfo::~KVATPFeatureTradingInfo() = default;

void KVATPFeatureTradingInfo::serialiseProperties(KVATUByteStream& s) const
{
    KVATUByteStream properties;
    KVATPField::UInt32(TRADING_FEATURES, m_privileges) >> properties;
    KVATPField::UInt32(CONTRIBUTION_MASK, m_contributionMask) >> properties;
    packProperties(s, properties);
}

bool KVATPFeatureTradingInfo::decode(KVATPField& f)
{
    if (f.Id() == TRADING_FEATURES)
        m_privileges = f.ValueUInt32Safe();
    else if (f.Id() == CONTRIBUTION_MASK)
        m_contributionMask = f.ValueUInt32Safe();
    else
        return false;
    setHaveInfo();
    return true;
}

void KVATPFeatureTradingInfo::fill(KVATI_FEATURE_SET_DESC& d) const
{
    KVATPFeatureInfo::fill(d);
    d.properties1 = m_privileges;
    d.properties2 = m_contributionMask;
}

void KVATPFeatureTradingInfo::clear()
{
    KVATPFeatureInfo::clear();
    m_privileges = 0;
    m_contributionMask = 0;
}

KVATPFeatureInfo* KVATPFeatureTradingInfo::clone() const { return new KVATPFeatureTradingInfo(*this); }

// ---------------------------------------------------------------- admin

KVATPFeatureAdminInfo::~KVATPFeatureAdminInfo() = default;

void KVATPFeatureAdminInfo::serialiseProperties(KVATUByteStream& s) const
{
    KVATUByteStream properties;
    KVATPField::UInt32(SELF_ADMIN_FEATURES, m_privileges) >> properties;
    packProperties(s, properties);
}

bool KVATPFeatureAdminInfo::decode(KVATPField& f)
{
    if (f.Id() != SELF_ADMIN_FEATURES)
        return false;
    m_privileges = f.ValueUInt32Safe();
    setHaveInfo();
    return true;
}

void KVATPFeatureAdminInfo::fill(KVATI_FEATURE_SET_DESC& d) const
{
    KVATPFeatureInfo::fill(d);
    d.properties1 = m_privileges;
}

void KVATPFeatureAdminInfo::clear()
{
    KVATPFeatureInfo::clear();
    m_privileges = 0;
}

KVATPFeatureInfo* KVATPFeatureAdminInfo::clone() const { return new KVATPFeatureAdminInfo(*this); }

// ---------------------------------------------------------------- system

KVATPFeatureSystemInfo::~KVATPFeatureSystemInfo() = default;

void KVATPFeatureSystemInfo::serialiseProperties(KVATUByteStream& s) const
{
    KVATUByteStream properties;
    KVATPField::UInt32(SYSTEM_FEATURES, m_privileges) >> properties;
    packProperties(s, properties);
}

bool KVATPFeatureSystemInfo::decode(KVATPField& f)
{
    if (f.Id() != SYSTEM_FEATURES)
        return false;
    m_privileges = f.ValueUInt32Safe();
    setHaveInfo();
    return true;
}

void KVATPFeatureSystemInfo::fill(KVATI_FEATURE_SET_DESC& d) const
{
    KVATPFeatureInfo::fill(d);
    d.properties1 = m_privileges;
}

void KVATPFeatureSystemInfo::clear()
{
    KVATPFeatureInfo::clear();
    m_privileges = 0;
}

KVATPFeatureInfo* KVATPFeatureSystemInfo::clone() const { return new KVATPFeatureSystemInfo(*this); }

// ---------------------------------------------------------------- set

KVATPFeatureSetInfo::KVATPFeatureSetInfo() = default;

KVATPFeatureSetInfo::KVATPFeatureSetInfo(const KVATPFeatureSetInfo& other)
{
    try {
        appendClones(other);
    } catch (...) {
        m_features.clearAndDestroy();  // the destructor does not run for a half-built copy
        throw;
    }
}

KVATPFeatureSetInfo& KVATPFeatureSetInfo::operator=(const KVATPFeatureSetInfo& other)
{
    if (this != &other) {
        m_features.clearAndDestroy();
        appendClones(other);
    }
    return *this;
}

KVATPFeatureSetInfo::~KVATPFeatureSetInfo() { m_features.clearAndDestroy(); }

void KVATPFeatureSetInfo::appendClones(const KVATPFeatureSetInfo& other)
{
    for (const KVSListNode<KVATPFeatureInfo*>* n = other.m_features.head; n != nullptr; n = n->next) {
        KVATPFeatureInfo* copy = n->value->clone();
        try {
            m_features.append(copy);
        } catch (...) {
            delete copy;
            throw;
        }
    }
}

KVATPFeatureInfo* KVATPFeatureSetInfo::getFeatureOnId(unsigned int id) const
{
    for (KVSListNode<KVATPFeatureInfo*>* n = m_features.head; n != nullptr && n->value != nullptr; n = n->next) {
        if (n->value->featureId() == id)
            return n->value;
    }
    KVATPFeatureInfo* feature = nullptr;
    switch (id) {
    case KVATPFeatureInfo::RFQ: feature = new KVATPFeatureRFQInfo(); break;
    case KVATPFeatureInfo::INDICATIVE_PRICING: feature = new KVATPFeatureIndicativePricingInfo(); break;
    case KVATPFeatureInfo::TRADING: feature = new KVATPFeatureTradingInfo(); break;
    case KVATPFeatureInfo::ADMIN: feature = new KVATPFeatureAdminInfo(); break;
    case KVATPFeatureInfo::SYSTEM: feature = new KVATPFeatureSystemInfo(); break;
    default: return nullptr;
    }
    try {
        m_features.append(feature);
    } catch (...) {
        delete feature;
        throw;
    }
    return feature;
}

// Each id is only ever held by a feature of its own class (see getFeatureOnId).
const KVATPFeatureRFQInfo& KVATPFeatureSetInfo::getRFQInfo() const
{
    return static_cast<const KVATPFeatureRFQInfo&>(*getFeatureOnId(KVATPFeatureInfo::RFQ));
}

const KVATPFeatureIndicativePricingInfo& KVATPFeatureSetInfo::getIndicativePricingInfo() const
{
    return static_cast<const KVATPFeatureIndicativePricingInfo&>(
        *getFeatureOnId(KVATPFeatureInfo::INDICATIVE_PRICING));
}

const KVATPFeatureTradingInfo& KVATPFeatureSetInfo::getTradingInfo() const
{
    return static_cast<const KVATPFeatureTradingInfo&>(*getFeatureOnId(KVATPFeatureInfo::TRADING));
}

const KVATPFeatureAdminInfo& KVATPFeatureSetInfo::getAdminInfo() const
{
    return static_cast<const KVATPFeatureAdminInfo&>(*getFeatureOnId(KVATPFeatureInfo::ADMIN));
}

const KVATPFeatureSystemInfo& KVATPFeatureSetInfo::getSystemInfo() const
{
    return static_cast<const KVATPFeatureSystemInfo&>(*getFeatureOnId(KVATPFeatureInfo::SYSTEM));
}

KVATPFeatureRFQInfo& KVATPFeatureSetInfo::instanceRFQInfo()
{
    return static_cast<KVATPFeatureRFQInfo&>(*getFeatureOnId(KVATPFeatureInfo::RFQ));
}

KVATPFeatureIndicativePricingInfo& KVATPFeatureSetInfo::instanceIndicativePricingInfo()
{
    return static_cast<KVATPFeatureIndicativePricingInfo&>(*getFeatureOnId(KVATPFeatureInfo::INDICATIVE_PRICING));
}

KVATPFeatureTradingInfo& KVATPFeatureSetInfo::instanceTradingInfo()
{
    return static_cast<KVATPFeatureTradingInfo&>(*getFeatureOnId(KVATPFeatureInfo::TRADING));
}

KVATPFeatureAdminInfo& KVATPFeatureSetInfo::instanceAdminInfo()
{
    return static_cast<KVATPFeatureAdminInfo&>(*getFeatureOnId(KVATPFeatureInfo::ADMIN));
}

KVATPFeatureSystemInfo& KVATPFeatureSetInfo::instanceSystemInfo()
{
    return static_cast<KVATPFeatureSystemInfo&>(*getFeatureOnId(KVATPFeatureInfo::SYSTEM));
}

void KVATPFeatureSetInfo::set(const KVATPFeatureRFQInfo& f) { instanceRFQInfo() = f; }
void KVATPFeatureSetInfo::set(const KVATPFeatureIndicativePricingInfo& f) { instanceIndicativePricingInfo() = f; }
void KVATPFeatureSetInfo::set(const KVATPFeatureTradingInfo& f) { instanceTradingInfo() = f; }
void KVATPFeatureSetInfo::set(const KVATPFeatureAdminInfo& f) { instanceAdminInfo() = f; }
void KVATPFeatureSetInfo::set(const KVATPFeatureSystemInfo& f) { instanceSystemInfo() = f; }

void KVATPFeatureSetInfo::clear()
{
    for (KVSListNode<KVATPFeatureInfo*>* n = m_features.head; n != nullptr; n = n->next)
        n->value->clear();
}

void KVATPFeatureSetInfo::serialise(KVATUByteStream& s, unsigned int fieldId) const
{
    for (const KVSListNode<KVATPFeatureInfo*>* n = m_features.head; n != nullptr; n = n->next)
        n->value->serialise(s, fieldId);
}

bool KVATPFeatureSetInfo::decode(KVATPField& f)
{
    unsigned int id = 0;
    KVATUString name;
    const bool opened = KVATPForEachNestedField(f, [&](KVATPField& g) {
        switch (g.Id()) {
        case KVATPFeatureInfo::FEATURE_ID: id = g.ValueUInt16Safe(); break;
        case KVATPFeatureInfo::FEATURE_NAME: name = g.ValueStringSafe(); break;
        case KVATPFeatureInfo::FEATURE_PROPERTIES: {
            KVATPFeatureInfo* feature = getFeatureOnId(id);
            if (feature == nullptr) {
                KVATUException::Report(KVATP_ERR_DECODE, KVATUErr::INFORMATION, KVATUErrStr("Feature Set Info: Unexpected feature id [") + id + "]");
            } else {
                feature->featureName(name.c_str());
                const bool listed = KVATPForEachNestedField(g, [&](KVATPField& p) {
                    if (!feature->decode(p))
                        LogUnexpected(feature->featureId(), p.Id());
                });
                if (!listed)
                    LogUnexpected(feature->featureId(), g.Id());
            }
            id = 0;
            name.clear();
            break;
        }
        default: LogUnexpected(id, g.Id()); break;
        }
    });
    if (!opened)
        KVATUException::Report(KVATP_ERR_DECODE, KVATUErr::INFORMATION, KVATUErrStr("Feature Set Info: field [") + static_cast<unsigned int>(f.Id()) +
                      "] is not a nested field list (type " + static_cast<unsigned int>(f.TypeByte()) + ")");
    return opened;
}

void KVATPFeatureSetInfo::fill(KVATI_FEATURE_LIST_DESC& list) const
{
    unsigned int count = 0;
    for (const KVSListNode<KVATPFeatureInfo*>* n = m_features.head; n != nullptr; n = n->next)
        if (n->value->haveInfo())
            ++count;
    KVATI_FEATURE_SET_DESC* array = new KVATI_FEATURE_SET_DESC[count];
    unsigned int i = 0;
    for (const KVSListNode<KVATPFeatureInfo*>* n = m_features.head; n != nullptr; n = n->next)
        if (n->value->haveInfo())
            n->value->fill(array[i++]);
    list.count = count;
    list.features = array;
}

void KVATPFeatureSetInfo::clear(KVATI_FEATURE_LIST_DESC& list) const
{
    delete[] list.features;
    list.features = nullptr;
    list.count = 0;
}
