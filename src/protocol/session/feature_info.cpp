/*
 * Keeps a set of features, at most one per feature id, and moves them between wire fields, objects
 * and plain descriptor arrays. One static table drives the work: its row for an id says which
 * class to create, which property fields to write or accept, and which descriptor word each value
 * fills. The set owns its features through a list of pointers, and getFeatureOnId is the single
 * way a new kind enters it, creating an empty feature on first use. Such empty features stay out
 * of the output until a name or a property has been stored in them.
 */
#include "protocol/session/feature_info.h"

#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_registry.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <cstring>
#include <memory>
#include <utility>

namespace {

using FeatureDesc = KVATI_FEATURE_SET_DESC;

// One property of a feature: the field that carries it, UInt16 or UInt32,
// and the descriptor word it fills (null: none).
struct PropertyRow {
    unsigned short fieldId;
    KVATUField::FieldType type;
    uint32_t FeatureDesc::*word;
};

// A feature class: its id, how to make an empty one, and its properties in
// the order they are written, which is also the index of their value.
struct FeatureRow {
    unsigned short featureId;
    KVATPFeatureInfo* (*create)();
    unsigned int count;
    // The position in this array is also the position in m_properties, so a feature with more than
    // two properties needs both arrays enlarged, and KVATPFeatureInfo::clear with them.
    PropertyRow properties[2];
};

// Gives each table row a plain function pointer that makes its class; the new object belongs to
// the caller.
template <class Feature>
KVATPFeatureInfo* CreateFeature()
{
    return new Feature();
}

// A feature id without a row here cannot be created, cloned or decoded. For RFQ, RFQ_PERMISSIONS
// is value 0, a UInt16 that goes to properties1, and RFQ_USER_TIER_ID is value 1, which travels on
// the wire but fills no descriptor word. The count must match the properties listed: where it is
// 1, the second entry is zero-filled and must not be read.
const FeatureRow kFeatures[] = {
    {KVATPFeatureInfo::RFQ,
     &CreateFeature<KVATPFeatureRFQInfo>,
     2,
     {{KVATPFeatureRFQInfo::RFQ_PERMISSIONS, KVATUField::UInt16, &FeatureDesc::properties1},
      {KVATPFeatureRFQInfo::RFQ_USER_TIER_ID, KVATUField::UInt16, nullptr}}},
    {KVATPFeatureInfo::INDICATIVE_PRICING,
     &CreateFeature<KVATPFeatureIndicativePricingInfo>,
     1,
     {{KVATPFeatureIndicativePricingInfo::INDICATIVE_PRICING_PERMISSIONS, KVATUField::UInt16,
       &FeatureDesc::properties1}}},
    {KVATPFeatureInfo::TRADING,
     &CreateFeature<KVATPFeatureTradingInfo>,
     2,
     {{KVATPFeatureTradingInfo::TRADING_FEATURES, KVATUField::UInt32, &FeatureDesc::properties1},
      {KVATPFeatureTradingInfo::CONTRIBUTION_MASK, KVATUField::UInt32, &FeatureDesc::properties2}}},
    {KVATPFeatureInfo::ADMIN,
     &CreateFeature<KVATPFeatureAdminInfo>,
     1,
     {{KVATPFeatureAdminInfo::SELF_ADMIN_FEATURES, KVATUField::UInt32, &FeatureDesc::properties1}}},
    {KVATPFeatureInfo::SYSTEM,
     &CreateFeature<KVATPFeatureSystemInfo>,
     1,
     {{KVATPFeatureSystemInfo::SYSTEM_FEATURES, KVATUField::UInt32, &FeatureDesc::properties1}}},
};

// The row of a feature id; null for an id no feature class has.
const FeatureRow* RowOf(unsigned int featureId)
{
    for (const FeatureRow& row : kFeatures) {
        if (row.featureId == featureId)
            return &row;
    }
    return nullptr;
}

// Giving 0 for a null row lets the property loops run without a null check of their own, since
// they use the row only inside the loop body.
unsigned int PropertyCount(const FeatureRow* row) { return row != nullptr ? row->count : 0; }

KVATUErrStr FeatureWarningText(unsigned int id)
{
    return KVATUErrStr("Feature Set Info: [") + KVATPNameMap::FeatureSetToString(static_cast<unsigned short>(id)) + "]";
}

void LogUnexpected(unsigned int featureId, unsigned short fieldId)
{
    const KVATUErrStr text = FeatureWarningText(featureId);
    KVATPProtocol::LogUnexpectedFieldWarning(text.data(), fieldId);
}

}  // namespace

// ---------------------------------------------------------------- feature

KVATPFeatureInfo::~KVATPFeatureInfo() = default;

// Setting the name, even to null or empty text, marks the feature as having info, so from then on
// it is serialised and listed.
void KVATPFeatureInfo::featureName(const char* name)
{
    m_featureName = name != nullptr ? name : "";
    m_haveInfo = true;
}

void KVATPFeatureInfo::serialise(KVATUByteStream& s, unsigned int fieldId) const
{
    // Skips features that exist only because a lookup created them, so asking for a feature does
    // not add it to the message.
    if (!m_haveInfo)
        return;
    // The feature's fields are collected in a stream of their own and then packed as one field.
    // The id and name come before the properties because decodeFeatures needs both by the time it
    // meets FEATURE_PROPERTIES.
    KVATUByteStream nested;
    KVATPField::UInt16(FEATURE_ID, m_featureId) >> nested;
    KVATPField::String(FEATURE_NAME, m_featureName.c_str()) >> nested;
    serialiseProperties(nested);
    KVATPField(static_cast<int>(fieldId), nested, KVATUField::NotCompressed) >> s;
}

void KVATPFeatureInfo::serialiseProperties(KVATUByteStream& s) const
{
    const FeatureRow* row = RowOf(m_featureId);
    KVATUByteStream properties;
    for (unsigned int i = 0; i < PropertyCount(row); ++i) {
        const PropertyRow& p = row->properties[i];
        // Values are held in 32 bits whatever their wire type; a UInt16 property sends the low 16
        // bits, so 65541 goes out as 5.
        if (p.type == KVATUField::UInt16)
            KVATPField::UInt16(p.fieldId, static_cast<unsigned short>(m_properties[i])) >> properties;
        else
            KVATPField::UInt32(p.fieldId, m_properties[i]) >> properties;
    }
    KVATPField(FEATURE_PROPERTIES, properties, KVATUField::NotCompressed) >> s;
}

// Takes one property field. False means the field is none of this feature's properties and nothing
// was changed, which the caller logs; a property that comes twice keeps the later value.
bool KVATPFeatureInfo::decode(KVATPField& f)
{
    const FeatureRow* row = RowOf(m_featureId);
    for (unsigned int i = 0; i < PropertyCount(row); ++i) {
        const PropertyRow& p = row->properties[i];
        if (f.Id() != p.fieldId)
            continue;
        m_properties[i] = p.type == KVATUField::UInt16 ? f.ValueUInt16Safe() : f.ValueUInt32Safe();
        m_haveInfo = true;
        return true;
    }
    return false;
}

void KVATPFeatureInfo::fill(KVATI_FEATURE_SET_DESC& d) const
{
    // Words without a matching property must read as 0, and the array made by
    // KVATPFeatureSetInfo::fill starts out uninitialised.
    std::memset(&d, 0, sizeof d);
    d.featureId = m_featureId;
    // Borrowed, not copied: the pointer holds only while this feature exists and its name is
    // unchanged.
    d.featureName = m_featureName.c_str();
    const FeatureRow* row = RowOf(m_featureId);
    for (unsigned int i = 0; i < PropertyCount(row); ++i) {
        if (row->properties[i].word != nullptr)
            d.*row->properties[i].word = m_properties[i];
    }
}

// The object keeps its class and feature id, so it can be filled again in place.
void KVATPFeatureInfo::clear()
{
    m_featureName.clear();
    m_haveInfo = false;
    m_properties[0] = 0;
    m_properties[1] = 0;
}

KVATPFeatureInfo* KVATPFeatureInfo::clone() const
{
    const FeatureRow* row = RowOf(m_featureId);
    if (row == nullptr)
        return nullptr;
    // The row picks the derived class, but the assignment below goes through the base and copies
    // only base members; data added to a derived class would be lost here. The smart pointer frees
    // the new object if that assignment throws.
    std::unique_ptr<KVATPFeatureInfo> copy(row->create());
    *copy = *this;
    return copy.release();
}

KVATPFeatureRFQInfo::~KVATPFeatureRFQInfo() = default;
KVATPFeatureIndicativePricingInfo::~KVATPFeatureIndicativePricingInfo() = default;
KVATPFeatureTradingInfo::~KVATPFeatureTradingInfo() = default;
KVATPFeatureAdminInfo::~KVATPFeatureAdminInfo() = default;
KVATPFeatureSystemInfo::~KVATPFeatureSystemInfo() = default;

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
    // Without this test, assigning a set to itself would destroy the features it is about to
    // clone.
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
        // Until append succeeds the list does not own the clone, so it is deleted here on failure.
        try {
            m_features.append(copy);
        } catch (...) {
            delete copy;
            throw;
        }
    }
}

// Returns the one feature with that id, adding an empty one at the end of the list when there is
// none; null for an id without a row, with nothing added. The list can therefore grow even through
// the const getters, which matters if a set is shared between threads.
KVATPFeatureInfo* KVATPFeatureSetInfo::getFeatureOnId(unsigned int id) const
{
    for (KVSListNode<KVATPFeatureInfo*>* n = m_features.head; n != nullptr && n->value != nullptr; n = n->next) {
        if (n->value->featureId() == id)
            return n->value;
    }
    const FeatureRow* row = RowOf(id);
    if (row == nullptr)
        return nullptr;
    KVATPFeatureInfo* feature = row->create();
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
    // No null test is needed: RFQ has a row in kFeatures, so the lookup finds a feature, creates
    // one or throws. The same holds for the ids of the other getters.
    return static_cast<const KVATPFeatureRFQInfo&>(*getFeatureOnId(KVATPFeatureInfo::RFQ));
}

const KVATPFeatureIndicativePricingInfo& KVATPFeatureSetInfo::getIndicativePricingInfo() const
{
    return static_cast<const KVATPFeatureIndicativePricingInfo&>(*getFeatureOnId(KVATPFeatureInfo::INDICATIVE_PRICING));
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

// Hands out the same object as the const getter, so what is written through this reference shows
// there.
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

// These assign into the object already in the list, so its place in the list and references to it
// stay valid.
void KVATPFeatureSetInfo::set(const KVATPFeatureRFQInfo& f) { instanceRFQInfo() = f; }
void KVATPFeatureSetInfo::set(const KVATPFeatureIndicativePricingInfo& f) { instanceIndicativePricingInfo() = f; }
void KVATPFeatureSetInfo::set(const KVATPFeatureTradingInfo& f) { instanceTradingInfo() = f; }
void KVATPFeatureSetInfo::set(const KVATPFeatureAdminInfo& f) { instanceAdminInfo() = f; }
void KVATPFeatureSetInfo::set(const KVATPFeatureSystemInfo& f) { instanceSystemInfo() = f; }

// Empties the features but keeps the objects, so references from the getters stay valid, unlike
// after an assignment of the whole set.
void KVATPFeatureSetInfo::clear()
{
    for (KVSListNode<KVATPFeatureInfo*>* n = m_features.head; n != nullptr; n = n->next)
        n->value->clear();
}

// Writes one field per feature that has info, all under the same field id; decode takes such
// fields one at a time.
void KVATPFeatureSetInfo::serialise(KVATUByteStream& s, unsigned int fieldId) const
{
    for (const KVSListNode<KVATPFeatureInfo*>* n = m_features.head; n != nullptr; n = n->next)
        n->value->serialise(s, fieldId);
}

// Starting from the current features makes successive calls add up: a field with RFQ followed by
// one with TRADING leaves both in the set.
bool KVATPFeatureSetInfo::decode(KVATPField& f)
{
    // Read into a copy that replaces the set only once the whole field is
    // read: a malformed list leaves the set as it was, and the message that
    // carries it goes on with its next field.
    KVATPFeatureSetInfo read(*this);
    bool opened = false;
    try {
        opened = read.decodeFeatures(f);
    } catch (const KVATUException&) {
        return false;  // already in the error log
    }
    // The list now holds the objects of the copy, so references taken from the getters before the
    // call no longer refer to features of this set.
    if (opened)
        m_features = std::move(read.m_features);
    return opened;
}

// Order matters: id and name are only remembered until FEATURE_PROPERTIES arrives, which completes
// a feature. One field may hold several such runs, as in id, name, properties, id, name,
// properties.
bool KVATPFeatureSetInfo::decodeFeatures(KVATPField& f)
{
    unsigned int id = 0;
    KVATUString name;
    const bool opened = KVATPForEachNestedField(f, [&](KVATPField& g) {
        switch (g.Id()) {
        case KVATPFeatureInfo::FEATURE_ID: id = g.ValueUInt16Safe(); break;
        case KVATPFeatureInfo::FEATURE_NAME: name = g.ValueStringSafe(); break;
        case KVATPFeatureInfo::FEATURE_PROPERTIES: {
            // A feature already in the set is updated in place, and properties missing from this
            // group keep their earlier values.
            KVATPFeatureInfo* feature = getFeatureOnId(id);
            if (feature == nullptr) {
                KVATUException::Report(KVATP_ERR_DECODE, KVATUErr::INFORMATION,
                                       KVATUErrStr("Feature Set Info: Unexpected feature id [") + id + "]");
            } else {
                // Done before the properties are read, so a feature with an empty property list
                // still counts as having info.
                feature->featureName(name.c_str());
                const bool listed = KVATPForEachNestedField(g, [&](KVATPField& p) {
                    if (!feature->decode(p))
                        LogUnexpected(feature->featureId(), p.Id());
                });
                if (!listed)
                    LogUnexpected(feature->featureId(), g.Id());
            }
            // Reset even after an unknown id, so that the next group cannot take over this one's
            // id or name.
            id = 0;
            name.clear();
            break;
        }
        default: LogUnexpected(id, g.Id()); break;
        }
    });
    if (!opened)
        KVATUException::Report(KVATP_ERR_DECODE, KVATUErr::INFORMATION,
                               KVATUErrStr("Feature Set Info: field [") + static_cast<unsigned int>(f.Id()) +
                                   "] is not a nested field list (type " + static_cast<unsigned int>(f.TypeByte()) +
                                   ")");
    return opened;
}

// Two passes with the same haveInfo test, so the index stays below the count: of three features
// with two filled, the array gets entries 0 and 1. The caller owns the array and gives it back
// through clear(list); an array already in the list is overwritten, not freed. The names in it
// point into this set's features.
void KVATPFeatureSetInfo::fill(KVATI_FEATURE_LIST_DESC& list) const
{
    unsigned int count = 0;
    for (const KVSListNode<KVATPFeatureInfo*>* n = m_features.head; n != nullptr; n = n->next)
        if (n->value->haveInfo())
            ++count;
    // Allocated before the list is touched, so a failed allocation leaves the list as it was. With
    // no filled features this is a zero-length array, which delete[] accepts.
    KVATI_FEATURE_SET_DESC* array = new KVATI_FEATURE_SET_DESC[count];
    unsigned int i = 0;
    for (const KVSListNode<KVATPFeatureInfo*>* n = m_features.head; n != nullptr; n = n->next)
        if (n->value->haveInfo())
            n->value->fill(array[i++]);
    list.count = count;
    list.features = array;
}

// Frees the array alone; the names belong to the features, which are left as they are. Resetting
// the pointer makes a second call harmless.
void KVATPFeatureSetInfo::clear(KVATI_FEATURE_LIST_DESC& list) const
{
    delete[] list.features;
    list.features = nullptr;
    list.count = 0;
}
