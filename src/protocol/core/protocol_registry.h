#pragma once
// KVATPProtocol: the protocol of this system (id 0xABAB, version 0x0105),
// the one instance of KVATUProtocol, whose tables hold every message type and
// field the library knows. The message types of the catalogue and the
// protocol fields are registered when it is built; the market-data fields
// when the application asks for them (RegisterMarketDataFields). The
// catalogue, which names every message family and so stands above the core,
// hands the registry its registration (InstallMessageRegistration); the
// library's start-up installs it before it builds the registry. Each
// registration names the protocol part of its id, and the part fixes the
// range the id should lie in. The registry also answers which class of field
// an id is, and writes its tables as comma-separated text.
//
// Instance() builds the registry exactly once, also when several threads ask
// at the same time. The tables are written while it is built and by
// RegisterMarketDataFields (serialised by a lock of the registry); the
// application calls that at start-up, before sessions are opened, because
// readers use the tables without a lock. The three switches are set once, at
// load time.

#include "platform/export.h"
#include "utilities/wire/wire_protocol.h"

#include <cstdint>
#include <iosfwd>
#include <mutex>

class KVATPMessage;
struct KVATPFieldDictionary;

class OMBX_EXPORT KVATPProtocol : public KVATUProtocol {
public:
    enum Part_e {
        KVATF = 1,  // market-data fields
        KVATP = 2,  // message types and protocol fields
        REEF_II = 3,
        EUREX = 4,
        QUORLANE = 5,
        KVATP2 = 6,  // protocol fields
        PART_7 = 7   // market-data fields, no display name
    };

    static constexpr unsigned short PROTOCOL_ID = 0xABAB;
    static constexpr unsigned short PROTOCOL_VERSION = 0x0105;
    static constexpr unsigned int IMPLEMENTATION = 2;

    static bool sm_bOOBMarketDataFieldsEnabled;
    static bool sm_bMarketDataCacheFieldsEnabled;
    static bool sm_bCustomFieldsEnabled;
    static const unsigned int sm_uiExtHeaderFields;  // 0

    // The registry, built on the first call. When it cannot be built the
    // process ends (exit code 1) after error 20009 "Failed to initialise
    // Ombrix Protocol" and a line on standard output.
    static KVATPProtocol& Instance();

    // Registers the message types of a registry being built (the
    // catalogue's rows, in their order).
    using MessageRegistration = void (*)(KVATPProtocol& registry);
    // Every registry built from now on registers its message types through
    // `registration`; the registry built already, if any, registers them
    // now unless it has its message types already.
    // REQUIRES: no thread reads the registry meanwhile (install it at
    // start-up).
    static void InstallMessageRegistration(MessageRegistration registration);

    // The registry is never copied.
    KVATPProtocol(const KVATPProtocol&) = delete;
    KVATPProtocol& operator=(const KVATPProtocol&) = delete;
    // Clears the shared instance pointer; the descriptors go with the tables,
    // and the next Instance() builds a new registry.
    ~KVATPProtocol() override;

    unsigned int ExtendedHeaderSize() const override { return 0; }
    virtual unsigned int ExtendedHeaderFields() const { return 0; }

    // Registers with a part: an id outside the part's range, or a part that has
    // no range of that kind, is recorded as a warning (not thrown) and
    // registered all the same. Id 0 is ignored and the first registration of an
    // id wins.
    void Register(const KVATUMessageDesc& d, Part_e part);
    void Register(const KVATUFieldDesc& d, Part_e part);

    // A new, empty routable message, for received types that are not registered.
    KVATPMessage* RoutableMessageFactory();

    // Registers the market-data fields (parts 1 and 7); a second call adds nothing.
    void RegisterMarketDataFields();
    // An extra range of market-data field ids; 0 as either bound means none.
    void RegisterMarketDataFieldRange(unsigned short low, unsigned short high);

    // The market-data part's range 1-0x7FFF, or the extra range when both
    // bounds are set.
    bool IsValidMarketDataField(unsigned short id) const;
    // Only once enabled: 421-424, 488-497 and 653.
    static bool IsValidOOBMarketDataField(unsigned short id);
    // Only once enabled: 360-369 and 537.
    static bool IsCustomField(unsigned short id);
    // Only once enabled: 373.
    static bool IsValidMarketDataCacheField(unsigned short id);
    // The participant lists of the price levels (40 ids).
    static bool IsStandardParticipantList(unsigned short id);
    // 394-403 and 681-690.
    static bool IsTradeParticipantList(unsigned short id);

    static void EnableOOBMarketDataFields() { sm_bOOBMarketDataFieldsEnabled = true; }
    static void EnableMarketDataCacheFields() { sm_bMarketDataCacheFieldsEnabled = true; }
    static void EnableCustomFields() { sm_bCustomFieldsEnabled = true; }

    unsigned int GetImplementation() const { return m_implementation; }
    // When on, the message printer shows the fields of compressed and
    // enciphered bodies.
    bool GetAlwaysLogFields() const { return m_alwaysLogFields; }
    void SetAlwaysLogFields(bool on);

    // Does nothing; decoders call it for fields they do not handle.
    static void LogUnexpectedFieldWarning(const char* text, unsigned int id);

    // "Component,Message Name,Decimal,Hex" and a line per registered type.
    void DumpMessages(std::ostream& os) const;
    // "Component,Field Name,Decimal,Hex,Type" and a line per registered field.
    void DumpFields(std::ostream& os) const;

    // The display name of a part in the dumps, null for a part without one.
    static const char* PartName(unsigned int part, bool forMessages);

protected:
    KVATPProtocol();

    // The registration of KVATUProtocol, without a part check; the
    // descriptor keeps the part it has.
    void Register(const KVATUFieldDesc& d) override;
    void Register(const KVATUMessageDesc& d) override;

private:
    // REQUIRES: m_registerLock held, or the registry still being built.
    void RegisterMessage(const KVATUMessageDesc& d, Part_e part);
    void RegisterField(const KVATUFieldDesc& d, Part_e part);
    void RegisterDictionary(const KVATPFieldDictionary& fields, Part_e part);
    // Runs the registration unless it is null or a registration has run on
    // this registry.
    void RegisterMessages(MessageRegistration registration);

    uint32_t m_implementation = IMPLEMENTATION;
    bool m_alwaysLogFields = false;
    uint16_t m_marketDataLow = 0;
    uint16_t m_marketDataHigh = 0;
    bool m_marketDataRegistered = false;
    bool m_messagesRegistered = false;
    std::mutex m_registerLock;
};
