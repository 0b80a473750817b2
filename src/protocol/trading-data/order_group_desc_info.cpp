/*
 * Turns a group of orders into repeated nested ORDER fields and back, through a list of order
 * records. Records come from the caller's struct, from another group or from decoding, and packing
 * walks them in list order. The C struct is either the caller's or built from the records on
 * request, and m_ownsGroupStruct decides whether clearing frees it.
 */
#include "protocol/trading-data/order_group_desc_info.h"

#include "protocol/core/protocol_field.h"
#include "protocol/trading-data/member_fields.h"
#include "utilities/wire/byte_stream.h"

#include <cstdlib>

KVATPOrderGroupDescInfo::KVATPOrderGroupDescInfo() = default;

KVATPOrderGroupDescInfo::KVATPOrderGroupDescInfo(const KVATI_ORDER_GROUP_DESC& group) : m_group(&group)
{
    if (group.orders == nullptr)
        return;
    // Each record is given the address of an element in the caller's array, so that array must
    // stay in place while the group is used.
    for (uint32_t i = 0; i < group.numOrders; ++i)
        allocateOrderDescInfo(&group.orders[i]);
}

KVATPOrderGroupDescInfo::KVATPOrderGroupDescInfo(const KVATPOrderGroupDescInfo& other)
{
    // With the room reserved, emplace_back does not reallocate, so a new record cannot be lost to
    // a failed growth of the vector.
    m_records.reserve(other.m_records.size());
    for (const std::unique_ptr<KVATPOrderDescInfo>& record : other.m_records)
        m_records.emplace_back(new KVATPOrderDescInfo(*record));
}

KVATPOrderGroupDescInfo::~KVATPOrderGroupDescInfo() { clearOrderGroup(); }

KVATPOrderDescInfo* KVATPOrderGroupDescInfo::orderAt(unsigned int index)
{
    return index < m_records.size() ? m_records[index].get() : nullptr;
}

const KVATPOrderDescInfo* KVATPOrderGroupDescInfo::orderAt(unsigned int index) const
{
    return index < m_records.size() ? m_records[index].get() : nullptr;
}

void KVATPOrderGroupDescInfo::pack(KVATUByteStream& s, unsigned int command) const
{
    for (const std::unique_ptr<KVATPOrderDescInfo>& record : m_records) {
        KVATUByteStream nested;
        record->pack(nested, command);
        KVATPField(ORDER, nested, KVATUField::NotCompressed) >> s;
    }
}

bool KVATPOrderGroupDescInfo::decode(const KVATPField& f)
{
    return KVATPForEachListField(f, m_kept, [this](const KVATPField& g) {
        if (g.Id() != ORDER || g.Type() != KVATUField::ByteStream)
            return;
        // The record joins the list before its fields are read because the inner callback decodes
        // straight into it. Nothing else is appended meanwhile, so pop_back removes exactly this
        // record.
        KVATPOrderDescInfo& record = allocateOrderDescInfo(nullptr);
        if (!KVATPForEachListField(g, m_kept, [&record](const KVATPField& h) { record.decode(h); }))
            m_records.pop_back();  // a list that does not inflate holds no order
    });
}

void KVATPOrderGroupDescInfo::clear() { clearOrderGroup(); }

const KVATI_ORDER_GROUP_DESC& KVATPOrderGroupDescInfo::getOrderGroupAsStruct() const
{
    // The struct is built once although the call is const.
    if (m_group == nullptr)
        const_cast<KVATPOrderGroupDescInfo*>(this)->allocateOrderGroupStruct();
    return *m_group;
}

KVATPOrderDescInfo& KVATPOrderGroupDescInfo::allocateOrderDescInfo(const KVATI_ORDER_DESC* order)
{
    m_records.emplace_back(order != nullptr ? new KVATPOrderDescInfo(*order) : new KVATPOrderDescInfo());
    return *m_records.back();
}

void KVATPOrderGroupDescInfo::clearOrderGroup()
{
    m_records.clear();
    // A borrowed struct is only forgotten. For a built one the array goes before the struct that
    // points to it; texts inside the orders are not freed here.
    if (m_ownsGroupStruct) {
        std::free(m_group->orders);
        std::free(const_cast<KVATI_ORDER_GROUP_DESC*>(m_group));
    }
    m_group = nullptr;
    m_ownsGroupStruct = false;
    m_kept.clear();
}

void KVATPOrderGroupDescInfo::allocateOrderGroupStruct()
{
    KVATI_ORDER_GROUP_DESC* group =
        static_cast<KVATI_ORDER_GROUP_DESC*>(KVATPAllocateZeroed(sizeof(KVATI_ORDER_GROUP_DESC)));
    const size_t count = m_records.size();
    if (count > 0) {
        // m_group is set only after every order has been filled in, so a throw leaves the group
        // without a struct and a later call can try again. If the array allocation itself fails,
        // orders is still null from the zeroing and free ignores it.
        try {
            group->orders = static_cast<KVATI_ORDER_DESC*>(KVATPAllocateZeroed(count * sizeof(KVATI_ORDER_DESC)));
            for (size_t i = 0; i < count; ++i)
                group->orders[i] = m_records[i]->getOrder();
        } catch (...) {
            std::free(group->orders);
            std::free(group);
            throw;
        }
    }
    group->numOrders = static_cast<uint32_t>(count);
    m_group = group;
    m_ownsGroupStruct = true;
}
