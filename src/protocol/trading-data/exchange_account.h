#pragma once
// Exchange accounts: the accounts a user of a trading system holds at the
// exchange the system routes orders to. KVATPExchangeAccount is one account
// (name, version and its extended properties as typed values);
// KVATPExchangeAccountList an ordered list of them. On the wire an account is
// one nested EXCH_ACCOUNT field and a list one nested EXCH_ACCOUNT_LIST field
// of accounts, inside the exchange account message. getMessageList, which
// splits a list over such messages, is defined beside the message
// (protocol/trading/exchange_account_message.cpp), so that these values
// include no message.
//
// Accounts own everything they hold: a decoded account copies its name and
// property values out of the message, so lists outlive the messages they were
// decoded from. fill() hands the accounts out as the interface's structs,
// whose arrays the list allocates and release() frees; their texts point into
// the accounts and stay valid while the list lives unchanged.
//
// Not synchronised: one thread at a time.

#include "api/descriptors/session_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/core/field_value.h"
#include "protocol/core/ts_session_id.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

class KVATPField;
class KVATPMessage;
class KVATUByteStream;

class OMBX_EXPORT KVATPExchangeAccount : public KVATPFieldIds {
public:
    // How some of its fields travel: EXCH_ACCOUNT: ByteStream, one account.

    // Empty name, id 0, version 0, no properties.
    KVATPExchangeAccount();
    // `id` is a local key for KVATPExchangeAccountList::name; it never travels.
    KVATPExchangeAccount(unsigned int id, const KVATUString& name, unsigned int version);
    // Copies name, id and version, and every property anew.
    KVATPExchangeAccount(const KVATPExchangeAccount& other);
    KVATPExchangeAccount& operator=(const KVATPExchangeAccount& other);
    KVATPExchangeAccount(KVATPExchangeAccount&& other) noexcept;
    KVATPExchangeAccount& operator=(KVATPExchangeAccount&& other) noexcept;
    ~KVATPExchangeAccount();

    const KVATUString& name() const { return m_name; }
    unsigned int id() const { return m_id; }
    unsigned int version() const { return m_version; }
    unsigned int numProperties() const { return static_cast<unsigned int>(m_properties.size()); }
    // The i-th property; null when i is not below numProperties().
    const KVATPFieldValue* property(unsigned int i) const;

    // Appends the property as a typed value (its id as the field id, the low
    // 16 bits of it); a type without a value class (outside 1 to 10 and 15)
    // is not added.
    void addProperty(const KVATI_EXT_PROPERTY_DESC& property);

    // One plain EXCH_ACCOUNT field: EXCH_ACCOUNT_NAME and EXCH_ACCOUNT_VERSION,
    // always, then one field per property in order. A full stream throws
    // 10004 and leaves the stream as it was.
    void serialise(KVATUByteStream& s) const;
    // An EXCH_ACCOUNT nested list: its name (a String; "" for any other type)
    // and version set theirs, any other inner field is appended as a property
    // (skipped when its type has no value class); true. Any other field
    // changes nothing: false. A malformed list throws KVATUException (10004,
    // 10005) with what came before it kept.
    bool decode(const KVATPField& f);

    // Name (never null), version, property count and, with properties, a new
    // array of them (id, type, value pointing into this account); release()
    // frees the array. 10003 when memory runs out.
    void fill(KVATI_EXCHANGE_ACCOUNT_DESC& d) const;
    // Frees the property array of a struct that fill() made (whichever
    // account filled it) and leaves it with no properties.
    void release(KVATI_EXCHANGE_ACCOUNT_DESC& d) const;

private:
    void copyProperties(const KVATPExchangeAccount& other);

    KVATUString m_name;
    uint32_t m_id = 0;
    uint32_t m_version = 0;
    std::vector<std::unique_ptr<KVATPFieldValue>> m_properties;
};

// "\t\tAccount Name\t\t[<name>]\n", then per property "\t\t<property type
// name>\t\t[<value's display text>]\n".
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATPExchangeAccount& a);

// The bytes after which an account list is closed, the next accounts going
// into the next message.
constexpr unsigned int KVATP_EXCHANGE_ACCOUNT_LIST_LIMIT = 0x7FFF;

class OMBX_EXPORT KVATPExchangeAccountList : public KVATPFieldIds {
public:
    // How some of its fields travel: EXCH_ACCOUNT_LIST: ByteStream of
    // EXCH_ACCOUNT fields.

    KVATPExchangeAccountList();
    KVATPExchangeAccountList(const KVATPExchangeAccountList& other);
    KVATPExchangeAccountList& operator=(const KVATPExchangeAccountList& other);
    ~KVATPExchangeAccountList();

    unsigned int entries() const { return static_cast<unsigned int>(m_accounts.size()); }
    // The i-th account; null when i is not below entries().
    const KVATPExchangeAccount* at(unsigned int i) const;

    // Each appends a copy at the tail; a null list appends nothing.
    void append(const KVATPExchangeAccount& account);
    void insert(const KVATPExchangeAccount& account);
    void append(const KVATPExchangeAccountList* other);
    void addList(const KVATPExchangeAccountList& other);
    // Removes the first account named exactly `name`; nothing when none is.
    void remove(const char* name);
    bool contains(const char* name) const;
    // The name of the last account with the id; empty when none has it.
    KVATUString name(unsigned int id) const;
    void clear();

    // An EXCH_ACCOUNT_LIST nested list: each inner EXCH_ACCOUNT list is
    // decoded into a new account appended to this list (accounts already held
    // stay, so several lists accumulate); other inner fields are skipped.
    // True; any other field false, nothing changed. A malformed list throws
    // KVATUException (10004, 10005) with the accounts before it kept.
    bool decode(const KVATPField& f);
    // Count and, with accounts, a new array of them filled in order; with none
    // a null array. 10003 when memory runs out (nothing allocated is left).
    void fill(KVATI_EXCHANGE_ACCOUNT_LIST_DESC& d) const;
    // Frees what fill() allocated, walking the struct's own count, whatever
    // the list holds now; leaves count 0 and a null array.
    void release(KVATI_EXCHANGE_ACCOUNT_LIST_DESC& d) const;

    // The answers that carry the whole list, in order, each an exchange
    // account message (the answer form with status 0) holding one
    // EXCH_ACCOUNT_LIST; every one but the last ends with the continuation
    // marker. A list is closed after the account that takes it past
    // KVATP_EXCHANGE_ACCOUNT_LIST_LIMIT bytes (the message's
    // GetMaxRecommendedSize), and earlier when the next account would not fit
    // the message; an account too large
    // for a message of its own throws 10004 (nothing is handed out). An empty
    // list gives no message. Each message's range is written to standard
    // output as "Serialised from [s] to [e]". The caller owns the messages.
    KVTPtrSlist<KVATPMessage> getMessageList(unsigned int command, const char* accountName, const char* sessionId,
                                             const KVATPTSSessionId& ts, unsigned int tsId) const;

private:
    // Appends one EXCH_ACCOUNT_LIST field of the accounts from `first` on, as
    // many as the rules of getMessageList let into `s`; answers the index
    // after the last one written.
    unsigned int serialise(KVATUByteStream& s, unsigned int first) const;

    std::vector<KVATPExchangeAccount> m_accounts;
};

// Every account's text, in order.
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATPExchangeAccountList& l);
