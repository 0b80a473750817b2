#pragma once
// The back-office view of one executed trade, as it travels beside the
// trade's order record in a notify message: the account, room and legal
// entity it is booked to, its trade and clearance status, its references and
// price types.
//
// KVATPTradeConfirmInfo holds those values, decodes and packs them, points at
// the trade's order (borrowed: the order belongs to the notify message that
// carried it) and may keep its own clone of that notify message. A copy owns
// a clone of its own when the source holds one, and then takes its order from
// that clone, so that it outlives the message and its source. The clone is
// made beside the notify message (cloneNotifyMessage, defined in
// protocol/trading/notify_message_values.cpp), which hands the confirmation
// with it how such a clone is copied, read and deleted: this folder names
// no member of the notify message.
// KVATITradeConfirmInfo is the read-only view handed to the application's
// callback, through which the application acknowledges the trade; it must
// not outlive the confirmation it shows.
//
// Used by one thread at a time (the application's, while it dispatches).

#include "api/descriptors/core_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "utilities/text/string_value.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

class KVATPField;
class KVATPNotifyMessage;
class KVATUByteStream;

class OMBX_EXPORT KVATPTradeConfirmInfo : public KVATPFieldIds {
public:
    // How some of its fields travel: ATF_LEGAL_ENTITY_ID: sent as UInt32;
    // TRADE_REF: String, packed only.

    // Empty texts, trade status and clearance state 1, record version 1, size
    // multiplier 1.0, every other value 0; no order, no clone.
    KVATPTradeConfirmInfo();
    // Every value, and a clone of the source's notify message when it holds
    // one; the order is then the clone's (with the source order's
    // alternative price 1 and checkout flags), else the source's.
    KVATPTradeConfirmInfo(const KVATPTradeConfirmInfo& other);
    // The same, after deleting the clone held; self-assignment changes nothing.
    KVATPTradeConfirmInfo& operator=(const KVATPTradeConfirmInfo& other);
    ~KVATPTradeConfirmInfo();

    // True for an id decode takes (TRADE_REF is packed only).
    static bool IsConfirmField(unsigned short id);

    // Deletes the clone and puts every value back to the defaults.
    void clear();
    // Takes one of the thirteen fields of the confirmation (texts copied; a
    // text that is not a String gives the empty text; the 16-bit members
    // keep the low 16 bits): true. Any other field: false, nothing changed.
    bool decode(const KVATPField& f);
    // The fourteen fields, always, empty texts as "".
    void pack(KVATUByteStream& s) const;

    // Points at the order (null allowed) and copies its trade reference.
    void setOrder(KVATI_ORDER_DESC* order);
    // Replaces the clone held by a new clone of `m` (none when it cannot be
    // made).
    void cloneNotifyMessage(const KVATPNotifyMessage& m);
    // With `reset` set, the order's alternative price 1 becomes 0.
    void ResetOrderAltPrice1(bool reset);
    // Ors the bits into the order's checkout flags.
    void setCheckoutPermissions(unsigned int permissions);
    bool hasOrderStruct() const { return m_order != nullptr; }
    bool hasNotifyMessage() const { return m_notifyMessage != nullptr; }

    // Null texts are stored as empty texts.
    void setAccountNumber(uint32_t v) { m_accountNumber = v; }
    void setRoomId(uint32_t v) { m_roomId = v; }
    void setLegalEntityId(uint16_t v) { m_legalEntityId = v; }
    void setLegalEntityName(const char* v);
    void setTradeStatus(uint16_t v) { m_tradeStatus = v; }
    void setClearanceState(uint16_t v) { m_clearanceState = v; }
    void setSizeMultiplier(double v) { m_sizeMultiplier = v; }
    void setTradeReference(const char* v);
    void setTradeGroupReference(const char* v);
    void setKVID(const char* v);
    void setPriceType(uint32_t v) { m_priceType = v; }
    void setSettlePriceType(uint32_t v) { m_settlePriceType = v; }
    void setHVYParentRef(const char* v);
    void setHVYChildRef(const char* v);

    KVATI_ORDER_DESC* getOrder() const { return m_order; }
    KVATPNotifyMessage* getNotifyMessage() const { return m_notifyMessage.get(); }
    uint32_t getAccountNumber() const { return m_accountNumber; }
    uint32_t getRoomId() const { return m_roomId; }
    uint16_t getLegalEntityId() const { return m_legalEntityId; }
    const KVATUString& getLegalEntityName() const { return m_legalEntityName; }
    uint16_t getTradeStatus() const { return m_tradeStatus; }
    uint16_t getClearanceState() const { return m_clearanceState; }
    double getSizeMultiplier() const { return m_sizeMultiplier; }
    const KVATUString& getTradeReference() const { return m_tradeReference; }
    const KVATUString& getTradeGroupReference() const { return m_tradeGroupReference; }
    const KVATUString& getKVID() const { return m_kvid; }
    uint32_t getPriceType() const { return m_priceType; }
    uint32_t getSettlePriceType() const { return m_settlePriceType; }
    const KVATUString& getHVYParentRef() const { return m_hvyParentRef; }
    const KVATUString& getHVYChildRef() const { return m_hvyChildRef; }
    // From the order: its trade version (1 without an order), deal
    // structure, trade type and pricing method (0 without an order).
    uint32_t getRecordVersion() const;
    uint32_t getDealStructure() const;
    uint32_t getTradeType() const;
    uint32_t getPricingMethod() const;

    // The text the output operator writes.
    KVATUString asString() const;

private:
    // What the maker of the clone hands over with it.
    struct NotifyHandling {
        // A clone of the message, null when it cannot be made.
        KVATPNotifyMessage* (*clone)(const KVATPNotifyMessage& m);
        // The message's order record.
        KVATI_ORDER_DESC* (*order)(KVATPNotifyMessage& m);
        void (*destroy)(KVATPNotifyMessage* m);
    };
    struct NotifyDeleter {
        NotifyDeleter() : handling(nullptr) {}
        explicit NotifyDeleter(const NotifyHandling* h) : handling(h) {}
        void operator()(KVATPNotifyMessage* m) const { handling->destroy(m); }
        const NotifyHandling* handling;
    };
    struct Row;
    static const Row* Rows(size_t& count);
    void copyValues(const KVATPTradeConfirmInfo& other);
    friend OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATPTradeConfirmInfo& c);

    KVATI_ORDER_DESC* m_order = nullptr;
    std::unique_ptr<KVATPNotifyMessage, NotifyDeleter> m_notifyMessage;
    uint32_t m_accountNumber = 0;
    uint32_t m_roomId = 0;
    uint16_t m_legalEntityId = 0;
    KVATUString m_legalEntityName;
    uint16_t m_tradeStatus = 1;
    uint16_t m_clearanceState = 1;
    uint32_t m_recordVersion = 1;
    double m_sizeMultiplier = 1.0;
    KVATUString m_tradeReference;
    KVATUString m_tradeGroupReference;
    KVATUString m_kvid;
    uint32_t m_priceType = 0;
    uint32_t m_settlePriceType = 0;
    KVATUString m_hvyParentRef;
    KVATUString m_hvyChildRef;
};

// One line: each value behind its label, in brackets ("Account Number\t[7]Room
// Id\t\t[3]..."); the record version printed is the confirmation's own (1).
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATPTradeConfirmInfo& c);

class OMBX_EXPORT KVATITradeConfirmInfo {
public:
    // Shows `info`, acknowledgement 1.
    explicit KVATITradeConfirmInfo(const KVATPTradeConfirmInfo& info) : m_info(info) {}
    KVATITradeConfirmInfo(const KVATITradeConfirmInfo&) = delete;
    KVATITradeConfirmInfo& operator=(const KVATITradeConfirmInfo&) = delete;

    KVATI_ORDER_DESC* getOrder() const { return m_info.getOrder(); }
    uint32_t getAccountNumber() const { return m_info.getAccountNumber(); }
    uint32_t getRoomId() const { return m_info.getRoomId(); }
    uint16_t getLegalEntityId() const { return m_info.getLegalEntityId(); }
    uint16_t getTradeStatus() const { return m_info.getTradeStatus(); }
    uint16_t getClearanceState() const { return m_info.getClearanceState(); }
    double getSizeMultiplier() const { return m_info.getSizeMultiplier(); }
    uint32_t getPriceType() const { return m_info.getPriceType(); }
    uint32_t getSettlePriceType() const { return m_info.getSettlePriceType(); }
    // The texts ("" when empty).
    const char* getLegalEntityName() const { return m_info.getLegalEntityName().c_str(); }
    const char* getTradeReference() const { return m_info.getTradeReference().c_str(); }
    const char* getTradeGroupReference() const { return m_info.getTradeGroupReference().c_str(); }
    const char* getKVID() const { return m_info.getKVID().c_str(); }
    const char* getHVYParentRef() const { return m_info.getHVYParentRef().c_str(); }
    const char* getHVYChildRef() const { return m_info.getHVYChildRef().c_str(); }
    uint32_t getRecordVersion() const { return m_info.getRecordVersion(); }
    uint32_t getDealStructure() const { return m_info.getDealStructure(); }
    uint32_t getTradeType() const { return m_info.getTradeType(); }
    uint32_t getPricingMethod() const { return m_info.getPricingMethod(); }
    bool hasNotifyMessage() const { return m_info.hasNotifyMessage(); }
    KVATPNotifyMessage* getNotifyMessage() const { return m_info.getNotifyMessage(); }

    // The application's answer; 0 means not acknowledged.
    void acknowledge(unsigned int value) { m_acknowledged = value; }
    unsigned int isAcknowledged() const { return m_acknowledged; }

private:
    const KVATPTradeConfirmInfo& m_info;
    unsigned int m_acknowledged = 1;
};
