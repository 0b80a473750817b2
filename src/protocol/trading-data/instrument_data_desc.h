#pragma once
// KVATPInstrumentDataDesc: builder and owner of KVATI_INSTRUMENT_DATA_DESC,
// the instrument name, trading-system id and typed fields (KVATI_FIELD_DESC)
// that orders, notifications and the instrument messages carry. It adds
// fields, packs them (TS_ID, INSTNAME, then each field by its type), takes
// received fields back, and copies or releases the struct.
//
// The struct is owned (made here; its name is a private copy) or borrowed
// from the caller. A borrowed struct is changed only in its name pointer and
// trading-system id; adding fields, or copying their values, first makes an
// owned copy, so a caller's array is never reallocated or freed here.
// Decoded texts and bytes point into the message until deepCopyFieldValues
// copies them.
//
// Not synchronised: one thread at a time.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/core/typed_field_reads.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPInstrumentDataDesc : public KVATPFieldIds {
public:
    // The field array grows by this many descriptors.
    static constexpr uint32_t GROWTH = 10;
    // The count is 16 bits wide: a field beyond it is refused.
    static constexpr uint32_t MAX_FIELDS = 65535;

    KVATPInstrumentDataDesc();  // no struct
    // Borrows the caller's struct (null: none).
    explicit KVATPInstrumentDataDesc(KVATI_INSTRUMENT_DATA_DESC* desc);
    // An owned copy of the other's struct; field values are shared.
    KVATPInstrumentDataDesc(const KVATPInstrumentDataDesc& other);
    KVATPInstrumentDataDesc& operator=(const KVATPInstrumentDataDesc&) = delete;
    ~KVATPInstrumentDataDesc();

    // Null is ignored. An owned struct points at a private copy of the name,
    // a borrowed one at `name` itself.
    void instrumentName(const char* name);
    void tradingSystemID(unsigned int id);

    // Each appends one field descriptor of the overload's wire type; texts and
    // bytes are referred to, not copied. More than MAX_FIELDS fields, or no
    // memory, throw KVATUException 10003.
    void addField(unsigned int id, char v);                                                          // Int8
    void addField(unsigned int id, unsigned char v);                                                 // Byte
    void addField(unsigned int id, short v);                                                         // Int16
    void addField(unsigned int id, unsigned short v);                                                // UInt16
    void addField(unsigned int id, int v);                                                           // Int32
    void addField(unsigned int id, unsigned int v);                                                  // UInt32
    void addField(unsigned int id, const char* text);                                                // String
    void addField(unsigned int id, const char* data, unsigned short len);                            // Buffer
    void addField(unsigned int id, double v);                                                        // Decimal
    void addField(unsigned int id, const char* data, unsigned short len, unsigned short numFields);  // ByteStream
    void addField(unsigned int id, const KVATUByteStream& s);  // ByteStream of the stream's used data
    // A DateTime field: seconds since 1970, 32 bits as on the wire.
    void addDateTimeField(unsigned int id, int32_t seconds);

    // TS_ID, INSTNAME, or a valid market-data field of any type (true);
    // anything else false, nothing stored. A value still enciphered or
    // compressed is made plain first, into bytes kept here.
    bool decode(const KVATPField& f);
    // Nothing without a struct; otherwise TS_ID (when not 0), INSTNAME (when
    // set) and each field of types 1 to 10 and 15 by its type (a null text as
    // "", nothing for bytes behind a null pointer; other types skipped). A NaN
    // decimal throws 10019.
    void pack(KVATUByteStream& s) const;
    // Releases copied values and the struct.
    void clear();
    // Holds an owned copy of `from` (its values shared) instead of what it held.
    void copyFrom(const KVATI_INSTRUMENT_DATA_DESC& from);
    // The struct, made empty and owned when none is held.
    KVATI_INSTRUMENT_DATA_DESC& getAsStruct();
    // Fills the caller's struct with a strdup'ed name and a malloc'ed copy of
    // the descriptors (their texts and bytes shared); release it with
    // releaseStruct.
    void fillStruct(KVATI_INSTRUMENT_DATA_DESC& out);
    static void releaseStruct(KVATI_INSTRUMENT_DATA_DESC& filled);
    // Replaces the texts and bytes of the held descriptors by private copies,
    // once.
    void deepCopyFieldValues();

    bool hasInstrumentName() const { return m_desc != nullptr && m_desc->name != nullptr; }
    bool hasTradingSystemId() const { return m_desc != nullptr && m_desc->tradingSystemId != 0; }
    bool hasInstrumentDataFields() const { return m_desc != nullptr && m_desc->fields != nullptr; }
    // The field array's room (0 for a borrowed struct).
    uint32_t capacity() const { return m_capacity; }

private:
    void allocateStruct();
    // Replaces the held struct (if any) by an owned copy of `from`.
    void duplicateStruct(const KVATI_INSTRUMENT_DATA_DESC& from);
    void freeStruct();
    void freeHeapFields();
    void addDataField(unsigned int id, uint8_t type, const KVATI_FIELD_VALUE& v);
    // addDataField of a value held in one member of the union.
    template <class T, class V>
    void addValue(unsigned int id, uint8_t type, T KVATI_FIELD_VALUE::*member, V v);

    bool m_ownsStruct = false;
    bool m_valuesCopied = false;
    KVATI_INSTRUMENT_DATA_DESC* m_desc = nullptr;
    uint32_t m_capacity = 0;
    KVATUString m_name;
    KVATPKeptBytes m_kept;
};
