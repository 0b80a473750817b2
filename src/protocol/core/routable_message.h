#pragma once
// The three message bases between KVATPMessage and the concrete classes.
//
// KVATPNamedMessage decodes its body lazily into members: the first getter
// that needs a decoded value runs GetFieldData. Getters decode first when the
// body is not decoded: this holds for every message built on these bases, and
// their headers do not say it again. Packing a field after that frees the
// decoded data (FreeFieldData), so the next getter decodes again from the
// members' initial values.
//
// KVATPRoutableMessage adds routing (header flag 0x10): who sent the message
// (USERNAME, SESSIONID), which trading system it concerns (TS_ID), which way
// it travels (ROUTE_TYPE), to whom it goes (DESTINATION) and the route list of
// trading-session ids (TS_SESSION_LIST fields). The user and session id are
// kept as copies of their own, so they stay valid whatever happens to the
// body afterwards.
//
// KVATPTSRoutableMessage adds the command and status of a message between a
// trader and a trading system.
//
// A message is used by one thread at a time.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "protocol/core/protocol_message.h"
#include "protocol/core/status_info.h"
#include "protocol/core/ts_session_id.h"
#include "utilities/containers/linked_list.h"
#include "utilities/errors/errors.h"
#include "utilities/text/string_value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class OMBX_EXPORT KVATPNamedMessage : public KVATPMessage {
public:
    // A message of the type to send: flags 0, seqno 0, empty body.
    explicit KVATPNamedMessage(int type);
    ~KVATPNamedMessage() override;

    // Frees the decoded data first when the body was decoded, then packs `f`.
    KVATPNamedMessage& operator<<(const KVATPField& f);

    // Decodes every field of the body into members and sets the decoded flag.
    virtual void GetFieldData() = 0;
    virtual int Validate() { return 0; }
    // Releases what decoding filled and puts the members back to their initial
    // values. Overrides reset their own members and then call their base.
    virtual void FreeFieldData();

    unsigned int IsNamedMessage() override { return 1; }
    // Decodes first when the body is not decoded yet.
    TimestampDetails GetTimestampDetails() const override;

    bool IsFieldDataDecoded() const { return m_decoded != 0; }

protected:
    // The decoding form (no body yet, decoded flag 0).
    KVATPNamedMessage();

    // The generic form, without the decoded-data handling.
    KVATPNamedMessage& operator<<(const KVATUField& f);
    // Appends an interface field descriptor as a field of its type: the types
    // 1-10 and 15; any other type packs nothing. A null text packs as the
    // empty text, a null buffer or byte stream as an empty one.
    void PackField(KVATI_FIELD_DESC* d);

    // How DecodeEachField hands over a field that is flagged enciphered or
    // compressed: restored (the message keeps the restored copy), or as
    // received, for the messages whose fields are never enciphered.
    enum class FieldRestore { DecipherAndInflate, AsReceived };

    // The finish of a loop that has none.
    struct NoFinish {
        void operator()() const {}
    };

    // The decoding loop of every GetFieldData: frees what was decoded before
    // (FreeFieldData), then hands every field of the body, from its start and
    // deciphered and inflated where flagged (unless `restore` says
    // AsReceived), to `take`, runs `finish` (when given) and sets the decoded
    // flag. A malformed body ends the loop with its KVATUException, which
    // passes on after `finish`; what was decoded up to there stands, and the
    // flag is set. `take` and `finish` are called directly, without a
    // wrapper per field.
    template <class Take, class Finish = NoFinish>
    void DecodeEachField(Take&& take, Finish&& finish = Finish(),
                         FieldRestore restore = FieldRestore::DecipherAndInflate)
    {
        BeginDecoding();
        try {
            if (HasByteStream()) {
                StartOfData();
                // One field for the whole loop: every read sets all that a
                // fresh field would hold, and frees what the field owned.
                KVATPField f;
                while (NextFieldToDecode(f, restore))
                    take(f);
            }
        } catch (const KVATUException&) {
            finish();
            m_decoded = 1;  // what was decoded stands; the caller sees the error
            throw;
        }
        finish();
        m_decoded = 1;
    }
    // The same without a finish.
    template <class Take>
    void DecodeEachField(Take&& take, std::nullptr_t, FieldRestore restore)
    {
        DecodeEachField(take, NoFinish(), restore);
    }

    // A second decoding starts from the initial values, so nothing is
    // decoded twice.
    void BeginDecoding()
    {
        FreeFieldData();
        m_decoded = 0;
    }
    // The next field of the body into `f`, restored as `restore` says: false
    // past the last. Reading restores a compressed or enciphered body first,
    // which may replace the body and change the field count: both are read
    // again before every field, from the body itself rather than through the
    // message's out-of-line getters.
    KVATU_FAST_PATH bool NextFieldToDecode(KVATPField& f, FieldRestore restore)
    {
        const KVATUByteStream* body = m_stream;
        if (!body || body->GetIndex() >= body->GetNumFields())
            return false;
        *this >> f;
        if (restore == FieldRestore::DecipherAndInflate && (f.IsEncrypted() || f.IsCompressed()))
            RetainFieldData(f);
        return true;
    }

    // Runs GetFieldData unless the body is decoded. A decoding error (already
    // in the error log) leaves the members as far as decoding got.
    void EnsureFieldData() const;
    void DecodeInbound() override;

    uint32_t m_decoded = 0;
};

class OMBX_EXPORT KVATPRoutableMessage : public KVATPNamedMessage {
public:
    // 32 bits wide: a received route type without a name is kept as it came.
    enum RouteType : uint32_t {
        NOT_SPECIFIED = 0,
        TS_POST = 1,
        TS_NOTIFY = 2,
        AM_POST = 3,
        AM_NOTIFY = 4,
        SM_POST = 5,
        SM_NOTIFY = 6,
        GW_POST = 7,
        GW_NOTIFY = 8
    };
    enum Destination { ALL_USERS = 1, USER_LIST = 2 };

    static const unsigned int sm_maxAllowedRoutes;  // 1,024

    // A new empty routable message for decoding; the registry's creator for
    // received routable messages of types it does not know.
    static KVATPMessage* CreateInstance();

    // Flag 0x10; packs the route list with `ts`, SESSIONID, TS_ID, ROUTE_TYPE,
    // USERNAME when `user` is given, and DESTINATION 2 for route types 2 and 8.
    // A null `sessionId` throws KVATUException 20006.
    KVATPRoutableMessage(const char* sessionId, const KVATPTSSessionId& ts, unsigned int tsId, RouteType rt,
                         unsigned int type, const char* user);
    // Flag 0x10; packs TS_ID, ROUTE_TYPE and DESTINATION `d`.
    KVATPRoutableMessage(unsigned int tsId, RouteType rt, unsigned int type, Destination d);
    // Flag 0x10; packs USERNAME and SESSIONID when given, then ROUTE_TYPE.
    // Neither given throws KVATUException 20006.
    KVATPRoutableMessage(const char* user, const char* sessionId, RouteType rt, unsigned int type);
    ~KVATPRoutableMessage() override;

    // Packs one TS_SESSION_LIST field with the valid ids of `l`, taken from
    // its first entry while fewer than 1,024 routes have been written by this
    // message; invalid entries are counted but not packed, and the pointer
    // form stops at a null entry. Answers the number of entries taken. The
    // starting position is not used: the list is always taken from its head.
    unsigned int AddRouteList(KVTValSlist<KVATPTSSessionId>& l, unsigned int start);
    unsigned int AddRouteList(KVTPtrSlist<KVATPTSSessionId>& l, unsigned int start);
    // True when the id was taken.
    bool AddRoute(const KVATPTSSessionId& id);
    bool AddTradingSession(const KVATPTSSessionId& id) { return AddRoute(id); }

    // The first route, or the invalid id when there is none.
    KVATPTSSessionId GetTsSessionId() const;
    KVATPTSSessionId GetTradingSessionId() const { return GetTsSessionId(); }
    // The i-th route; the invalid id when i is not below GetNumDestinations().
    const KVATPTSSessionId& GetTsSessionId(unsigned int i);
    const KVATPTSSessionId& GetTradingSessionId(int i);
    unsigned int GetNumDestinations();
    const KVTPtrSlist<KVATPTSSessionId>& GetTsSessionIdList();
    // Null when absent.
    const char* GetUsername();
    const char* GetSessionId();
    const char* GetOmbxSessionId() { return GetSessionId(); }
    unsigned int GetTsId();
    unsigned int GetTradingSystem() { return GetTsId(); }
    Destination GetDestinationFlag();
    RouteType GetRouteType();
    unsigned int GetMaxAllowedRoutes() const { return sm_maxAllowedRoutes; }

    // Decodes the body from its start: every field, deciphered and inflated
    // where flagged, goes to DecodeFieldData.
    void GetFieldData() override;
    // One routing field; subclasses take their own fields and hand the rest
    // here. True for the routing fields and for what CheckField accepts.
    virtual bool DecodeFieldData(KVATPField& f);
    void FreeFieldData() override;

    // A new message of the same class with every field but the route lists;
    // null when that fails.
    KVATPRoutableMessage* CreateMsgWithoutRouting();

    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form: no routing, destination 1.
    KVATPRoutableMessage();

private:
    template <class List>
    unsigned int PackRouteList(List& l);
    void DecodeRouteList(const KVATPField& f);
    void ResetRouting();

    std::string m_user;
    std::string m_sessionId;
    bool m_hasUser = false;
    bool m_hasSessionId = false;
    KVTPtrSlist<KVATPTSSessionId> m_routes;
    uint32_t m_tsId = 0;
    uint32_t m_destination = ALL_USERS;
    uint32_t m_routeType = NOT_SPECIFIED;
    uint32_t m_routesWritten = 0;
};

class OMBX_EXPORT KVATPTSRoutableMessage : public KVATPRoutableMessage {
public:
    // Decodes first when needed.
    unsigned int GetCmd() override;
    const KVATPStatusInfo& GetCmdStatus();

    // CMD, then the status fields, then the routing fields.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // Levels 1 and 2: the command's name (user commands for route type 1,
    // system commands and the status otherwise); other levels as routable.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // A request: route type 1 (TS Post), then CMD.
    KVATPTSRoutableMessage(unsigned short type, unsigned int cmd, const char* sessionId, const KVATPTSSessionId& ts,
                           const char* user, unsigned int tsId);
    // A notification: route type 2 (TS Notify, so DESTINATION 2), CMD, then
    // the status fields.
    KVATPTSRoutableMessage(unsigned short type, unsigned int cmd, const KVATPStatusInfo& status, const char* sessionId,
                           const KVATPTSSessionId& ts, const char* user, unsigned int tsId);
    // A notification addressed by trading system alone: TS_ID, ROUTE_TYPE 2
    // (TS Notify), DESTINATION 1 (all users), CMD, then the status fields.
    KVATPTSRoutableMessage(unsigned short type, unsigned int cmd, const KVATPStatusInfo& status, unsigned int tsId);
    KVATPTSRoutableMessage();
    ~KVATPTSRoutableMessage() override;

private:
    // CMD, then the status fields.
    void PackCommandAndStatus(unsigned int cmd, const KVATPStatusInfo& status);

    uint32_t m_cmd = 0;
    KVATPStatusInfo m_status;
};
