#pragma once
// KVATPOrderGroupDescInfo: the wire form of KVATI_ORDER_GROUP_DESC, orders
// posted or reported together. The group is an ordered list of order records
// (KVATPOrderDescInfo), each travelling as one nested ORDER field; the trade
// message wraps those fields in its ORDER_GROUP field.
//
// A group built from the caller's struct borrows it and wraps its orders; a
// decoded group owns its records, whose texts point into the message that
// carried them (or into bytes the group kept while inflating or deciphering),
// so the message must outlive the group's use of them. The struct that
// getOrderGroupAsStruct builds is owned by the group; its orders share texts,
// buffers and order information with the records.
//
// Not synchronised: one thread at a time.

#include "api/descriptors/core_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/order_desc_info.h"

#include <cstdint>
#include <memory>
#include <vector>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPOrderGroupDescInfo : public KVATPFieldIds {
public:
    // How some of its fields travel: ORDER: ByteStream, one order; ORDER_GROUP:
    // ByteStream of ORDER fields.

    // No records, no struct.
    KVATPOrderGroupDescInfo();
    // Borrows the struct and wraps each of its orders; a null array holds none.
    explicit KVATPOrderGroupDescInfo(const KVATI_ORDER_GROUP_DESC& group);
    // A copy of every record as KVATPOrderDescInfo copies: the texts stay the
    // source's, so the copy is valid while the source lives. No struct.
    KVATPOrderGroupDescInfo(const KVATPOrderGroupDescInfo& other);
    KVATPOrderGroupDescInfo& operator=(const KVATPOrderGroupDescInfo&) = delete;
    ~KVATPOrderGroupDescInfo();

    unsigned int numOrders() const { return static_cast<unsigned int>(m_records.size()); }
    // The record at `index`, counted from 0; null when index >= numOrders().
    KVATPOrderDescInfo* orderAt(unsigned int index);
    const KVATPOrderDescInfo* orderAt(unsigned int index) const;

    // One plain ORDER field per record, each holding what the record packs
    // for `command` (an empty one for a record that packs nothing).
    void pack(KVATUByteStream& s, unsigned int command) const;
    // A nested list: each nested ORDER list becomes a new record holding the
    // fields decoded into it, behind the records there are; other nested
    // fields, and ORDER fields that are no list, are skipped. True for a
    // list; false (nothing changed) for any other field. A malformed list
    // throws KVATUException (10004, 10005) with what came before it kept.
    bool decode(const KVATPField& f);
    // Deletes the records and the struct built here; decoding can start anew.
    void clear();
    // The caller's struct, or the one built from the records on first use
    // (the same until clear).
    const KVATI_ORDER_GROUP_DESC& getOrderGroupAsStruct() const;

private:
    KVATPOrderDescInfo& allocateOrderDescInfo(const KVATI_ORDER_DESC* order);
    void clearOrderGroup();
    void allocateOrderGroupStruct();

    bool m_ownsGroupStruct = false;
    std::vector<std::unique_ptr<KVATPOrderDescInfo>> m_records;
    const KVATI_ORDER_GROUP_DESC* m_group = nullptr;
    KVATPKeptBytes m_kept;  // inflated and deciphered ORDER lists
};
