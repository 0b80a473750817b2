/*
 * Holds a trade's commission and moves it between descriptor structs, the wire and text output.
 * The outer class keeps the structure number and creates a rule list only for structure 1. Both
 * classes share one nested list: on writing, the outer class puts the structure first and the rule
 * list appends its fields to the same stream; on reading, the outer class walks the list for the
 * structure and then hands the whole field to the rule list for a second walk. Entry arrays are
 * freed with std::free, so a filled struct has to go back through the matching release function.
 */
#include "protocol/trading-data/commission.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/member_fields.h"
#include "utilities/wire/byte_stream.h"

#include <cstdlib>
#include <ostream>

namespace {

typedef KVATI_UST_COMMISSION_ENTRY_DESC Entry;

// A private copy of `count` entries (null for none).
Entry* CopyEntries(const Entry* entries, uint32_t count)
{
    // A null array with a count above 0 also gives null, which is why callers derive their count
    // from the returned pointer.
    if (entries == nullptr || count == 0)
        return nullptr;
    // Entries are copied as raw bytes, which suits plain numbers. A pointer member added to the
    // entry would end up shared between the copies.
    return reinterpret_cast<Entry*>(KVATPCopyBytes(reinterpret_cast<const char*>(entries), count * sizeof(Entry)));
}

}  // namespace

// ---------------------------------------------------------------- UST rules

KVATPUSTCommission::KVATPUSTCommission() : m_desc() {}

KVATPUSTCommission::KVATPUSTCommission(const KVATI_UST_COMMISSION_DESC& desc) : m_desc()
{
    m_desc.entries = CopyEntries(desc.entries, desc.numEntries);
    m_desc.numEntries = m_desc.entries != nullptr ? desc.numEntries : 0;
}

KVATPUSTCommission::~KVATPUSTCommission() { clear(); }

void KVATPUSTCommission::clear() { release(m_desc); }

void KVATPUSTCommission::release(KVATI_UST_COMMISSION_DESC& desc)
{
    // std::free accepts null, and the reset below makes a second release of the same struct do
    // nothing.
    std::free(desc.entries);
    desc.entries = nullptr;
    desc.numEntries = 0;
}

void KVATPUSTCommission::serialise(KVATUByteStream& s) const
{
    // Two entries give 1 + 2 * 3 = 7 fields. The count goes first because decode allocates on it
    // and drops rules that come before it.
    const uint16_t count = m_desc.entries != nullptr ? m_desc.numEntries : 0;
    KVATPField::UInt16(COMMISSION_COUNT, count) >> s;
    for (uint16_t i = 0; i < count; ++i) {
        const Entry& e = m_desc.entries[i];
        KVATPField::UInt32(COMMISSION_RULE, e.rule) >> s;
        KVATPField::Decimal(COMMISSION_AMOUNT, e.amount) >> s;
        KVATPField::Decimal(COMMISSION_RATE, e.rate) >> s;
    }
}

bool KVATPUSTCommission::decode(const KVATPField& f)
{
    if (f.Id() != ATF_COMMISSION_INFO)
        return false;
    KVATPKeptBytes keep;
    KVATPField scratch;
    const KVATPField* list = KVATPPlainList(f, keep, scratch);
    if (list == nullptr)
        return false;
    // Every entry needs a field, and a field takes at least 3 bytes.
    const uint32_t room = list->Data().stream.len / 3u;
    // Turns false on a refused count, but reading goes on, so entries may be held even when the
    // answer is false.
    bool answer = true;
    // next is the index of the entry the next rule will open; current is the entry that amounts
    // and rates go to, null while none is open.
    uint32_t next = 0;
    Entry* current = nullptr;
    KVATPForEachListField(*list, keep, [&](const KVATPField& g) {
        switch (g.Id()) {
        case COMMISSION_COUNT: {
            // Replacing the array here would leak it and leave current dangling. The return ends
            // only this field's visit, so later rules still go into the first array. Entries from
            // an earlier decode count as well, so clear() has to come before a fresh read.
            if (m_desc.entries != nullptr) {
                answer = false;
                return;
            }
            // The descriptor's count has 16 bits, so a received 70000 becomes 70000 - 65536 =
            // 4464.
            uint32_t count = KVATPReadNumber(g) & 0xFFFFu;
            // A list of 30 bytes has room for 10, so a claimed count of 60000 allocates 10 entries
            // and not 60000.
            if (count > room)
                count = room;
            if (count == 0) {
                m_desc.numEntries = 0;
                answer = false;
                return;
            }
            // Zeroed because the count is not lowered afterwards: with a count of 3 and two rules,
            // the third entry stays all 0.
            m_desc.entries = static_cast<Entry*>(KVATPAllocateZeroed(count * sizeof(Entry)));
            m_desc.numEntries = static_cast<uint16_t>(count);
            next = 0;
            current = nullptr;
            return;
        }
        case COMMISSION_RULE:
            // A rule with no entry left takes its amount and rate with it,
            // rather than letting them overwrite the last entry.
            current = (m_desc.entries != nullptr && next < m_desc.numEntries) ? &m_desc.entries[next++] : nullptr;
            if (current != nullptr)
                current->rule = KVATPReadNumber(g);
            return;
        case COMMISSION_AMOUNT:
            if (current != nullptr)
                current->amount = KVATPReadDecimal(g);
            return;
        case COMMISSION_RATE:
            if (current != nullptr)
                current->rate = KVATPReadDecimal(g);
            return;
        // COMMISSION_STRUCTURE ends up here, since the outer class passes its whole list.
        default: return;
        }
    });
    return answer;
}

void KVATPUSTCommission::fill(KVATI_UST_COMMISSION_DESC& out) const
{
    // Overwrites the pointer without freeing it, so out must not own an array at this point.
    out.entries = CopyEntries(m_desc.entries, m_desc.numEntries);
    out.numEntries = out.entries != nullptr ? m_desc.numEntries : 0;
}

void KVATPUSTCommission::writeToStream(std::ostream& os) const
{
    for (uint16_t i = 0; m_desc.entries != nullptr && i < m_desc.numEntries; ++i) {
        const Entry& e = m_desc.entries[i];
        os << "\t\t\tRule [" << KVATPNameMap::CommissionRuleToString(e.rule) << "] Rate [" << e.rate << "] Size ["
           << e.amount << "]\n";
    }
}

// ---------------------------------------------------------------- commission

KVATPCommission::KVATPCommission() = default;

KVATPCommission::KVATPCommission(const KVATI_COMMISSION_DESC& desc) : m_structure(desc.commissionStructure)
{
    if (m_structure == UST)
        m_ust.reset(new KVATPUSTCommission(desc.ustCommission));
}

KVATPCommission::~KVATPCommission() = default;

void KVATPCommission::serialise(KVATUByteStream& s) const
{
    if (m_structure != UST || !m_ust)
        return;
    // Filled apart from s, so a NaN that throws halfway through the rules leaves s as it was.
    KVATUByteStream nested;
    KVATPField::UInt32(COMMISSION_STRUCTURE, m_structure) >> nested;
    m_ust->serialise(nested);
    KVATPField(ATF_COMMISSION_INFO, nested, KVATUField::NotCompressed) >> s;
}

bool KVATPCommission::decode(const KVATPField& f)
{
    if (f.Id() != ATF_COMMISSION_INFO || f.Type() != KVATUField::ByteStream)
        return false;
    // The rules are those of the list as a whole, read once, when some field
    // follows the COMMISSION_STRUCTURE 1 that started them.
    bool rulesFollow = false;
    KVATPKeptBytes keep;
    KVATPForEachListField(f, keep, [&](const KVATPField& g) {
        if (g.Id() != COMMISSION_STRUCTURE) {
            rulesFollow = rulesFollow || m_ust != nullptr;
            return;
        }
        m_structure = KVATPReadNumber(g);
        if (m_structure != UST)
            return;
        // An existing rule list is emptied first, because it would refuse a count while it still
        // holds entries.
        if (m_ust)
            m_ust->clear();
        else
            m_ust.reset(new KVATPUSTCommission());
        rulesFollow = false;
    });
    // The rule list's own answer is not passed on: a list with a zero count is still a commission
    // that was read.
    if (rulesFollow)
        m_ust->decode(f);
    return true;
}

void KVATPCommission::fill(KVATI_COMMISSION_DESC& out) const
{
    // Any other structure therefore comes out as 0, not as the number held. An array that out
    // owned before is not freed.
    out = KVATI_COMMISSION_DESC();
    if (m_structure != UST)
        return;
    out.commissionStructure = UST;
    if (m_ust)
        m_ust->fill(out.ustCommission);
}

void KVATPCommission::release(KVATI_COMMISSION_DESC& desc)
{
    // The structure decides whether there are rules to free, so it must not be changed between
    // fill and release.
    if (desc.commissionStructure == UST)
        KVATPUSTCommission::release(desc.ustCommission);
    desc = KVATI_COMMISSION_DESC();
}

KVATI_COMMISSION_DESC* KVATPCommission::cloneStruct() const
{
    // Held by a smart pointer until filled, so the struct is not leaked if copying the entries
    // throws.
    std::unique_ptr<KVATI_COMMISSION_DESC> copy(new KVATI_COMMISSION_DESC());
    fill(*copy);
    return copy.release();
}

void KVATPCommission::destroyStruct(KVATI_COMMISSION_DESC* desc)
{
    if (desc == nullptr)
        return;
    // Has to come before delete, which would not free the entry array.
    release(*desc);
    delete desc;
}

void KVATPCommission::clear()
{
    m_ust.reset();
    m_structure = 0;
}

void KVATPCommission::writeToStream(std::ostream& os) const
{
    if (m_structure != UST)
        return;
    os << "\t\tCommission Structure [" << KVATPNameMap::CommissionStructureToString(m_structure) << "]\n";
    if (m_ust)
        m_ust->writeToStream(os);
}
