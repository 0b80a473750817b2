#pragma once
// KVATPExtendedPropertiesDescInfo: the extended-properties order information
// (type 4, "Extended Properties", KVATI_EXT_PROPERTY_ORDERINFO_DESC): a count
// of properties, each an id, a wire type and a value of that type. On the
// wire: NUM_PREFERENCES, then per property PREFERENCE_ID, PREFERENCE_TYPE and
// PREFERENCE_VALUE (the value in its own wire type). Received entries may
// come in any field order; each completes when its three fields arrived.
//
// The array is borrowed (constructors), allocated by decoding, or a private
// copy after deepCopyStrings; only the last two are freed. A received entry's
// type is the wire type its value came in (the announced type 6 is kept for
// a value sent as Int32), so a value is never read as another type.
//
// The rules of KVATPOrderInfoType hold (texts, one thread).

#include "platform/export.h"
#include "protocol/trading-data/order_info_type.h"

#include <cstdint>

class OMBX_EXPORT KVATPExtendedPropertiesDescInfo : public KVATPOrderInfoType {
public:
    // How some of its fields travel: PREFERENCE_VALUE: the property's type.

    // The most entries a received count allocates: what one message body can
    // hold at three fields of at least three bytes an entry.
    static constexpr uint32_t MAX_DECODED_ENTRIES = 65535u / 9u;

    // The type a received entry keeps: the wire type its value came in, except
    // that an announced type 6 stands for a value sent as Int32.
    static uint32_t ReceivedEntryType(uint32_t announced, uint8_t valueType);

    KVATPExtendedPropertiesDescInfo();  // no entries
    // Takes the count and borrows the array.
    explicit KVATPExtendedPropertiesDescInfo(const KVATI_EXT_PROPERTY_ORDERINFO_DESC& desc);
    // Borrows the other's count and array (valid while the other keeps them)
    // and continues its decoding state; owns nothing.
    KVATPExtendedPropertiesDescInfo(const KVATPExtendedPropertiesDescInfo& other);
    ~KVATPExtendedPropertiesDescInfo() override;

    // Nothing for a null array; otherwise NUM_PREFERENCES with the count and
    // PREFERENCE_ID, PREFERENCE_TYPE and PREFERENCE_VALUE for each entry whose
    // value can be written (types 1 to 10 and 15; a null text as "", and no
    // entry at all for bytes behind a null pointer).
    void serialise(KVATUByteStream& s) const override;
    bool decode(const KVATPField& f) override;
    void clear() override;
    // The count-and-array struct held here.
    void* infoStruct() override;
    void deepCopyStrings() override;
    void freeStrings() override;
    KVATPOrderInfoType* duplicate() const override;

    // Copies the count and the array pointer out; the array stays here.
    void fill(KVATI_EXT_PROPERTY_ORDERINFO_DESC& out) const { out = m_info; }

private:
    void releaseArray();
    void finishEntry();

    KVATI_EXT_PROPERTY_ORDERINFO_DESC m_info;
    bool m_ownsArray = false;  // allocated by decoding
    // Decoding state of the entry at m_index.
    uint32_t m_index = 0;
    bool m_idSeen = false;
    bool m_typeSeen = false;
    bool m_valueSeen = false;
    uint32_t m_announcedType = 0;
    uint8_t m_valueType = 0;
};
