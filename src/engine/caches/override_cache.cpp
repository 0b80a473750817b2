/*
 * An override field holds a list of session ids and commands, and update applies a command to the
 * sessions named before it. What a command carries is queued still packed, and the next read of
 * that session's data sorts the values into an out-of-band set and a market set.
 * processOverrideFields lays the market set over the caller's fields in a temporary set, which
 * then stays in m_populated because the descriptors it filled point into it. releaseOverrideFields
 * or the destructor ends that.
 */
#include "engine/caches/override_cache.h"

#include "engine/caches/cached_field_lists.h"
#include "protocol/core/protocol_registry.h"

#include <cstdlib>

namespace {

// Takes the first pending value off the list; the caller owns it.
std::unique_ptr<KVATPFieldValue> TakeFirst(KVTPtrSlist<KVATPFieldValue>& list)
{
    std::unique_ptr<KVATPFieldValue> v(list.head->value);
    list.removeFirst();
    return v;
}

void AppendCopies(KVTPtrSlist<KVATPFieldValue>& to, const KVTPtrSlist<KVATPFieldValue>& from)
{
    for (const KVSListNode<KVATPFieldValue*>* n = from.head; n != nullptr; n = n->next) {
        std::unique_ptr<KVATPFieldValue> copy(KVATPFieldValue::create(n->value->field()));
        if (copy) {
            // The copy is released only after append has taken it, so an append that throws does
            // not leak it.
            to.append(copy.get());
            copy.release();
        }
    }
}

void AppendValueOf(KVTPtrSlist<KVATPFieldValue>& to, const KVATPField& f)
{
    std::unique_ptr<KVATPFieldValue> v(KVATPFieldValue::create(f));
    if (v) {
        to.append(v.get());
        v.release();
    }
}

}  // namespace

// ---------------------------------------------------------------- one session

KVATIOverrideData::KVATIOverrideData(const char* instrumentName)
    : m_oobFields(instrumentName, false), m_mktFields(instrumentName, false)
{
}

KVATIOverrideData::KVATIOverrideData(const KVATIOverrideData& other)
    : m_oobFields(other.m_oobFields), m_mktFields(other.m_mktFields)
{
    AppendCopies(m_pendingAdditions, other.m_pendingAdditions);
    AppendCopies(m_pendingCancellations, other.m_pendingCancellations);
}

KVATIOverrideData::~KVATIOverrideData() = default;

void KVATIOverrideData::addOverrideData(const KVATPField& f) { AppendValueOf(m_pendingAdditions, f); }

void KVATIOverrideData::cancelOverrideData(const KVATPField& f) { AppendValueOf(m_pendingCancellations, f); }

// Additions and cancellations both choose their set here, so a cancellation looks in the set its
// addition went to.
KVATPInstrument& KVATIOverrideData::setOf(unsigned short id)
{
    return KVATPProtocol::IsValidOOBMarketDataField(id) ? m_oobFields : m_mktFields;
}

void KVATIOverrideData::unpack()
{
    // Each pending list leaves its queue before it is read, so a malformed
    // one is reported once and never read again.
    while (m_pendingAdditions.count != 0) {
        // When a list throws part way, the fields read so far stay applied and the lists behind it
        // wait for the next read.
        const std::unique_ptr<KVATPFieldValue> list = TakeFirst(m_pendingAdditions);
        KVATIForEachCachedListField(*list, [&](const KVATPField& f) {
            const std::unique_ptr<KVATPFieldValue> v(KVATPFieldValue::create(f));
            if (v)
                setOf(v->id()).update(*v);
        });
    }
    // Cancellations run after the additions whatever order they came in: a field both cancelled
    // and added since the last read ends up without an override.
    while (m_pendingCancellations.count != 0) {
        const std::unique_ptr<KVATPFieldValue> list = TakeFirst(m_pendingCancellations);
        KVATIForEachCachedListField(*list, [&](const KVATPField& f) { setOf(f.Id()).remove(f.Id()); });
    }
}

const KVATPInstrument& KVATIOverrideData::oobFields()
{
    unpack();
    return m_oobFields;
}

const KVATPInstrument& KVATIOverrideData::mktFields()
{
    unpack();
    return m_mktFields;
}

bool KVATIOverrideData::contains(unsigned short id)
{
    unpack();
    return m_oobFields.contains(id) || m_mktFields.contains(id);
}

const KVATPFieldValue* KVATIOverrideData::field(unsigned short id)
{
    unpack();
    const KVATPFieldValue* v = m_oobFields.field(id);
    return v != nullptr ? v : m_mktFields.field(id);
}

// ---------------------------------------------------------------- the cache

KVATIOverrideCache::KVATIOverrideCache(const char* instrumentName) : m_name(instrumentName ? instrumentName : "") {}

KVATIOverrideCache::KVATIOverrideCache(const KVATIOverrideCache& other) : m_name(other.m_name) { copyFrom(other); }

KVATIOverrideCache& KVATIOverrideCache::operator=(const KVATIOverrideCache& other)
{
    // Clearing the table would destroy the source of a self-assignment. m_populated is left alone,
    // so descriptors filled earlier can still be released here.
    if (this != &other) {
        m_table.clearAndDestroy();
        m_name = other.m_name;
        copyFrom(other);
    }
    return *this;
}

KVATIOverrideCache::~KVATIOverrideCache()
{
    m_table.clearAndDestroy();
    for (Populated& p : m_populated)
        std::free(p.fields);
}

void KVATIOverrideCache::copyFrom(const KVATIOverrideCache& other)
{
    Table::Iterator it(const_cast<Table&>(other.m_table));
    while (it()) {
        const Table::Item& item = it.getKey();
        std::unique_ptr<KVATIOverrideData> copy(new KVATIOverrideData(*item.value));
        if (m_table.insertKeyAndValue(item.key, copy.get()))
            copy.release();
    }
}

KVATIOverrideData* KVATIOverrideCache::find(const KVATPTSSessionId& session) const
{
    KVATIOverrideData* data = nullptr;
    m_table.findValue(session, data);
    return data;
}

void KVATIOverrideCache::removeSession(const KVATPTSSessionId& session)
{
    KVATIOverrideData* data = find(session);
    if (data == nullptr)
        return;
    // The entry goes first, so the table never holds a pointer to deleted data.
    m_table.remove(session);
    delete data;
}

bool KVATIOverrideCache::update(const KVATPFieldValue& value)
{
    if (!IsOverrideField(value.id()))
        return false;
    // The trading sessions named since the last command.
    std::vector<KVATPTSSessionId> sessions;
    // Take S1, S2, DATA_OVERRIDE, S1, DATA_OVERRIDE_CANCEL_ID: the override list is queued for
    // both sessions and the names are forgotten, then S1 is named again and loses all its data,
    // while S2 keeps the list.
    return KVATIForEachCachedListField(value, [&](const KVATPField& f) {
        switch (f.Id()) {
        case DATA_OVERRIDE:
        case DATA_OVERRIDE_CANCEL: {
            // A command that carries no list adds or cancels nothing; it still
            // ends the sessions named before it.
            const bool add = f.Id() == DATA_OVERRIDE;
            if (f.Type() == KVATUField::ByteStream) {
                for (const KVATPTSSessionId& s : sessions) {
                    KVATIOverrideData* data = find(s);
                    // Only an addition makes data for a new session; a cancellation finds nothing
                    // to cancel there and is skipped.
                    if (data == nullptr && add) {
                        std::unique_ptr<KVATIOverrideData> created(new KVATIOverrideData(m_name.c_str()));
                        m_table.insertKeyAndValue(s, created.get());
                        data = created.release();
                    }
                    if (data == nullptr)
                        continue;
                    if (add)
                        data->addOverrideData(f);
                    else
                        data->cancelOverrideData(f);
                }
            }
            sessions.clear();
            break;
        }
        case DATA_OVERRIDE_CANCEL_ID:
            for (const KVATPTSSessionId& s : sessions)
                removeSession(s);
            sessions.clear();
            break;
        case DATA_OVERRIDE_CANCEL_ALL:
            // The sessions named so far still apply to the next command.
            m_table.clearAndDestroy();
            break;
        default: {
            KVATPTSSessionId s;
            // Every id that is not a command is tried as a session id, and one that does not
            // decode is ignored.
            if (s.Decode(f))
                sessions.push_back(s);
            break;
        }
        }
    });
}

bool KVATIOverrideCache::hasOverrideFields(const KVATPTSSessionId& session) const { return find(session) != nullptr; }

bool KVATIOverrideCache::contains(unsigned short id, const KVATPTSSessionId& session) const
{
    // Const only for the table: the data may unpack its queues here, so a lookup can change it and
    // can throw on a malformed list.
    KVATIOverrideData* data = find(session);
    return data != nullptr && data->contains(id);
}

const KVATPFieldValue* KVATIOverrideCache::field(unsigned short id, const KVATPTSSessionId& session) const
{
    KVATIOverrideData* data = find(session);
    if (data == nullptr)
        throw KVATUXmsg(
            "KVATIOverrideCache::field: TS Session id not in cache. Test with contains before calling field", false);
    return data->field(id);
}

bool KVATIOverrideCache::processOverrideFields(KVATI_INSTRUMENT_DATA_DESC& out, const KVATI_INSTRUMENT_DATA_DESC& in,
                                               const KVATPTSSessionId& session)
{
    KVATIOverrideData* data = find(session);
    if (data == nullptr)
        return false;
    // Overrides apply once, whatever the outcome, also when unpacking throws.
    struct Drop {
        KVATIOverrideCache& cache;
        const KVATPTSSessionId& session;
        // Runs on every way out from here. As drop is declared before set it ends after it, and
        // data stays valid until then.
        ~Drop() { cache.removeSession(session); }
    } drop{*this, session};

    std::unique_ptr<KVATPInstrument> set(new KVATPInstrument(m_name, false));
    set->update(in);
    // Only this second step decides the result. If in gives a field 10 and the override says 10,
    // nothing changes and out stays untouched; with 11 the caller gets a new array. The
    // out-of-band overrides are not applied, yet go with the rest when drop runs.
    const bool changed = set->update(data->mktFields());
    if (!changed)
        return false;

    // Room first, so that keeping the filled array cannot fail and leak it.
    m_populated.reserve(m_populated.size() + 1);
    KVATI_INSTRUMENT_DATA_DESC filled{};
    set->populate(filled);
    if (filled.fields != nullptr)
        m_populated.push_back(Populated{filled.fields, std::move(set)});
    out.numFields = filled.numFields;
    out.fields = filled.fields;
    // The pointer is copied, so the name must live as long as out is used.
    out.name = in.name;
    out.tradingSystemId = in.tradingSystemId;
    return true;
}

void KVATIOverrideCache::releaseOverrideFields(KVATI_INSTRUMENT_DATA_DESC& out)
{
    for (auto it = m_populated.begin(); it != m_populated.end(); ++it) {
        // The array's address identifies the entry. It is freed before erase, which invalidates
        // the iterator and destroys the set with the texts and bytes.
        if (it->fields == out.fields && out.fields != nullptr) {
            std::free(it->fields);
            m_populated.erase(it);
            break;
        }
    }
    // Reset even without a match, so releasing the same descriptor again finds nothing to free.
    out.fields = nullptr;
    out.numFields = 0;
}
