#pragma once
// KVATP2WayOrder: a two-way order over KVATI_2WAY_ORDER_DESC, a bid and an
// offer on one instrument that the trading system manages together (spread,
// sizes on both sides, preferred side, propagation, the ids of the two
// resting orders). It owns the instrument name: the struct's name always
// points at the order's own copy (or is null while no name was set), so the
// struct that getOrder gives is valid as long as the order, and copies point
// at their own name.
//
// The order travels as flat fields of the message that carries it; the
// trading system is read from that message's TS_ID and never written.
//
// A plain value, used by one thread at a time.

#include "api/descriptors/core_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "utilities/errors/errors.h"
#include "utilities/text/string_value.h"

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATP2WayOrder : public KVATPFieldIds {
public:
    // How some of its fields travel: INSTNAME: String, always; TS_ID: UInt32,
    // read only; PRICE_SPREAD: Decimal, always; PREFERRED_SIDE: UInt16, always;
    // PROPAGATION_PREF: UInt16, always; BID_SIZE: Decimal, always; ASK_SIZE:
    // Decimal, always; MAX_SPREAD: Decimal, always.

    // Thrown for an order without an instrument name.
    class OMBX_EXPORT InvalidOrder : public KVATUXmsg {
    public:
        InvalidOrder();  // "No instrument name specified"
    };

    // Empty name, every member 0 (the name pointer null).
    KVATP2WayOrder();
    // Copies every member and the name; a null name throws InvalidOrder (an
    // empty one is accepted).
    explicit KVATP2WayOrder(const KVATI_2WAY_ORDER_DESC& order);
    // The copy's struct points at the copy's own name.
    KVATP2WayOrder(const KVATP2WayOrder& other);
    KVATP2WayOrder& operator=(const KVATP2WayOrder& other);
    ~KVATP2WayOrder();

    const KVATI_2WAY_ORDER_DESC& getOrder() const { return m_order; }
    // "<instrument> [<spread, %.22g>:<preferred side's name>]".
    KVATUString describe() const;

    // INSTNAME ("" without a name), PRICE_SPREAD, PREFERRED_SIDE,
    // PROPAGATION_PREF, BID_SIZE, ASK_SIZE, MAX_SPREAD, always; REQUEST_ID,
    // ID, BID_ID, ASK_ID, PI_INCREMENTS and 2WAY_ORDER_ATTRIBUTES, each when
    // not 0. A NaN in an always-written decimal throws 10019.
    void serialise(KVATUByteStream& s) const;
    // A field of the order sets its member (true); INSTNAME copies its text
    // (the name is unset by one that is no String). TS_ID sets the trading
    // system but answers false, so the carrying message reads it too. Any
    // other field: false.
    bool decode(const KVATPField& f);
    // Every member 0 and no name, for decoding again.
    void clear();

private:
    void setName(const char* name);

    KVATUString m_name;
    KVATI_2WAY_ORDER_DESC m_order;
};
