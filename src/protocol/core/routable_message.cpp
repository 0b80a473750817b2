/*
 * Builds and decodes messages that carry routing data, commands and statuses. Constructors and
 * pack calls append fields to the body, while the getters read members that are filled on demand:
 * EnsureFieldData runs GetFieldData, which walks the body and gives every field to the virtual
 * DecodeFieldData. The most derived class sees a field first and passes on what it does not take,
 * down to CheckField. The flag m_decoded links the two sides: packing a KVATPField after a decode
 * drops the decoded members, so the next getter starts over from the whole body.
 */
#include "protocol/core/routable_message.h"

#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>
#include <type_traits>

namespace {

// Compile-time constants, because DecodeFieldData uses both as case labels.
constexpr unsigned short kTsSessionId = KVATPTSSessionId::TS_SESSIONID;
constexpr unsigned short kExtTsSessionId = KVATPTSSessionId::EXT_TS_SESSIONID;

// A nested field list that can be opened: a plain byte stream.
bool IsOpenableStream(const KVATPField& f) { return f.TypeByte() == KVATUField::ByteStream; }

// The getters that return a reference need an object that outlives the call when there is no route
// to refer to; this one lives until the program ends.
const KVATPTSSessionId& InvalidId()
{
    static const KVATPTSSessionId invalid;
    return invalid;
}

}  // namespace

// ---------------------------------------------------------------- named message

KVATPNamedMessage::KVATPNamedMessage() = default;

KVATPNamedMessage::KVATPNamedMessage(int type) : KVATPMessage(type, 0, 0) {}

KVATPNamedMessage::~KVATPNamedMessage() = default;

KVATPNamedMessage& KVATPNamedMessage::operator<<(const KVATPField& f)
{
    // The decoded members no longer match the body once a field is added. FreeFieldData is
    // virtual, so every derived class resets its own part; references to routes obtained earlier
    // end here, since the route list is destroyed.
    if (m_decoded) {
        FreeFieldData();
        m_decoded = 0;
    }
    KVATPMessage::operator<<(f);
    return *this;
}

// This form leaves m_decoded and the decoded members as they are, so on a decoded message the
// getters keep answering the old values.
KVATPNamedMessage& KVATPNamedMessage::operator<<(const KVATUField& f)
{
    KVATPMessage::operator<<(f);
    return *this;
}

// Releases the restored copies kept for enciphered or compressed fields. It does not clear
// m_decoded: operator<< and BeginDecoding do that themselves right after calling it.
void KVATPNamedMessage::FreeFieldData() { ReleaseRetainedFieldData(); }

KVATPMessage::TimestampDetails KVATPNamedMessage::GetTimestampDetails() const
{
    EnsureFieldData();
    return KVATPMessage::GetTimestampDetails();
}

// Lets getters be called on a damaged message without throwing. If the third field of a body is
// malformed, the first two stay decoded, the other members keep their initial values, and the set
// flag stops later getters from trying again. Exceptions other than KVATUException still pass
// through.
void KVATPNamedMessage::EnsureFieldData() const
{
    if (m_decoded)
        return;
    // Decoding fills members; the message is not changed as a value.
    KVATPNamedMessage* self = const_cast<KVATPNamedMessage*>(this);
    try {
        self->GetFieldData();
    } catch (const KVATUException&) {
        // Written to the error log when it was made; what was decoded stays.
        self->m_decoded = 1;
    }
}

// Unlike EnsureFieldData, this decodes even when the flag is set and lets a decoding error reach
// the caller.
void KVATPNamedMessage::DecodeInbound() { GetFieldData(); }

void KVATPNamedMessage::PackField(KVATI_FIELD_DESC* d)
{
    if (d == nullptr)
        return;
    // The listed types share one path through the KVATPField form of operator<<, so packing a
    // descriptor also drops decoded data. An unlisted type is skipped without an error.
    switch (d->type) {
    case KVATUField::Int8:
    case KVATUField::Byte:
    case KVATUField::Int16:
    case KVATUField::UInt16:
    case KVATUField::Int32:
    case KVATUField::UInt32:
    case KVATUField::DateTime:
    case KVATUField::String:
    case KVATUField::Buffer:
    case KVATUField::Decimal:
    case KVATUField::ByteStream:
        // The descriptor's field refers to its text or bytes, which are
        // copied into the body as it is packed.
        *this << KVATPField(*d);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- routable message

const unsigned int KVATPRoutableMessage::sm_maxAllowedRoutes = 1024;

// A failed allocation answers null instead of throwing, so the caller has to test the result; a
// message that is returned belongs to the caller.
KVATPMessage* KVATPRoutableMessage::CreateInstance() { return new (std::nothrow) KVATPRoutableMessage(); }

KVATPRoutableMessage::KVATPRoutableMessage() = default;

KVATPRoutableMessage::KVATPRoutableMessage(const char* sessionId, const KVATPTSSessionId& ts, unsigned int tsId,
                                           RouteType rt, unsigned int type, const char* user)
    : KVATPNamedMessage(static_cast<int>(type))
{
    // Checked before anything is packed. The user may be null, in which case no USERNAME field is
    // written and GetUsername answers null on the receiving side.
    if (sessionId == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, "Bad parameters for message");
    SetFlags(static_cast<unsigned char>(GetFlags() | ROUTABLE));
    AddRoute(ts);
    *this << KVATPField(SESSIONID, sessionId, KVATUField::String);
    *this << KVATPField(TS_ID, tsId, KVATUField::UInt32);
    *this << KVATPField(ROUTE_TYPE, static_cast<unsigned char>(rt));
    if (user != nullptr)
        *this << KVATPField(USERNAME, user, KVATUField::String);
    // Other route types carry no DESTINATION field here, so a TS_POST message decodes with the
    // initial ALL_USERS.
    if (rt == TS_NOTIFY || rt == GW_NOTIFY)
        *this << KVATPField(DESTINATION, static_cast<unsigned char>(USER_LIST));
}

// Packs neither a session id nor a route list: after decoding, GetSessionId answers null and
// GetNumDestinations 0 unless such fields are added later.
KVATPRoutableMessage::KVATPRoutableMessage(unsigned int tsId, RouteType rt, unsigned int type, Destination d)
    : KVATPNamedMessage(static_cast<int>(type))
{
    SetFlags(static_cast<unsigned char>(GetFlags() | ROUTABLE));
    *this << KVATPField(TS_ID, tsId, KVATUField::UInt32);
    *this << KVATPField(ROUTE_TYPE, static_cast<unsigned char>(rt));
    *this << KVATPField(DESTINATION, static_cast<unsigned char>(d));
}

KVATPRoutableMessage::KVATPRoutableMessage(const char* user, const char* sessionId, RouteType rt, unsigned int type)
    : KVATPNamedMessage(static_cast<int>(type))
{
    // One of the two is enough. No TS_ID is packed, so GetTsId answers 0 for a message built this
    // way.
    if (user == nullptr && sessionId == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, "Bad parameters for routable message");
    SetFlags(static_cast<unsigned char>(GetFlags() | ROUTABLE));
    if (user != nullptr)
        *this << KVATPField(USERNAME, user, KVATUField::String);
    if (sessionId != nullptr)
        *this << KVATPField(SESSIONID, sessionId, KVATUField::String);
    *this << KVATPField(ROUTE_TYPE, static_cast<unsigned char>(rt));
}

KVATPRoutableMessage::~KVATPRoutableMessage() = default;

// Serves both list forms. The field is packed even when no entry was taken or all were invalid;
// such an empty nested list decodes to no routes.
template <class List>
unsigned int KVATPRoutableMessage::PackRouteList(List& l)
{
    KVATUByteStream nested;
    unsigned int taken = 0;
    // The limit covers the whole message, not one call: with 1,000 routes already written, a list
    // of 100 entries gives 24 and the rest are left out. The return value is how a caller learns
    // of it.
    for (auto* node = l.head; node != nullptr && m_routesWritten < sm_maxAllowedRoutes; node = node->next) {
        const KVATPTSSessionId* id = nullptr;
        // Chosen at compile time, since the null test would not compile for a list that holds the
        // ids by value.
        if constexpr (std::is_pointer<decltype(node->value)>::value) {
            if (node->value == nullptr)
                break;
            id = node->value;
        } else {
            id = &node->value;
        }
        // An invalid id adds nothing to the body, yet it uses up one of the allowed routes and is
        // part of the returned count.
        if (id->IsValid())
            id->Serialise(nested);
        ++taken;
        ++m_routesWritten;
    }
    *this << KVATPField(TS_SESSION_LIST, nested, KVATUField::NotCompressed);
    return taken;
}

unsigned int KVATPRoutableMessage::AddRouteList(KVTValSlist<KVATPTSSessionId>& l, unsigned int /*start*/)
{
    return PackRouteList(l);
}

unsigned int KVATPRoutableMessage::AddRouteList(KVTPtrSlist<KVATPTSSessionId>& l, unsigned int /*start*/)
{
    return PackRouteList(l);
}

// Each call packs a TS_SESSION_LIST field of its own; decoding joins them all into one list in
// body order. An invalid id still answers true, because it counts as taken; false means the route
// limit was reached.
bool KVATPRoutableMessage::AddRoute(const KVATPTSSessionId& id)
{
    KVTValSlist<KVATPTSSessionId> one;
    one.append(id);
    return AddRouteList(one, 0) == 1;
}

KVATPTSSessionId KVATPRoutableMessage::GetTsSessionId() const
{
    EnsureFieldData();
    // Returned by value, so unlike the indexed form the result stays usable after the decoded data
    // is freed.
    return m_routes.head != nullptr ? *m_routes.head->value : KVATPTSSessionId();
}

// The reference points into the decoded list and ends when a field is packed or the body is
// decoded again. Each call walks from the head, so going through many routes is cheaper with
// GetTsSessionIdList.
const KVATPTSSessionId& KVATPRoutableMessage::GetTsSessionId(unsigned int i)
{
    EnsureFieldData();
    if (i >= m_routes.count)
        return InvalidId();
    const KVSListNode<KVATPTSSessionId*>* node = m_routes.head;
    // For i = 2 the loop steps twice and stops at the third node; the check against the count
    // keeps the walk inside the list.
    while (i-- > 0)
        node = node->next;
    return *node->value;
}

const KVATPTSSessionId& KVATPRoutableMessage::GetTradingSessionId(int i)
{
    // A negative index is answered without decoding; cast to unsigned, -1 would become 4294967295.
    return i < 0 ? InvalidId() : GetTsSessionId(static_cast<unsigned int>(i));
}

unsigned int KVATPRoutableMessage::GetNumDestinations()
{
    EnsureFieldData();
    return m_routes.count;
}

const KVTPtrSlist<KVATPTSSessionId>& KVATPRoutableMessage::GetTsSessionIdList()
{
    EnsureFieldData();
    return m_routes;
}

const char* KVATPRoutableMessage::GetUsername()
{
    EnsureFieldData();
    // The flag tells an absent field from an empty one: a USERNAME packed as empty text gives an
    // empty string, not null.
    return m_hasUser ? m_user.c_str() : nullptr;
}

const char* KVATPRoutableMessage::GetSessionId()
{
    EnsureFieldData();
    return m_hasSessionId ? m_sessionId.c_str() : nullptr;
}

unsigned int KVATPRoutableMessage::GetTsId()
{
    EnsureFieldData();
    return m_tsId;
}

KVATPRoutableMessage::Destination KVATPRoutableMessage::GetDestinationFlag()
{
    EnsureFieldData();
    // DecodeFieldData stores only ALL_USERS or USER_LIST, so the cast always gives a named value.
    // GetRouteType has no such promise, as the received number is kept.
    return static_cast<Destination>(m_destination);
}

KVATPRoutableMessage::RouteType KVATPRoutableMessage::GetRouteType()
{
    EnsureFieldData();
    return static_cast<RouteType>(m_routeType);
}

// These values must stay equal to the member initialisers in the class. m_routesWritten is left
// alone, because it counts the routes packed into the body, which freeing decoded data does not
// remove.
void KVATPRoutableMessage::ResetRouting()
{
    m_user.clear();
    m_sessionId.clear();
    m_hasUser = false;
    m_hasSessionId = false;
    // The list owns its ids, which DecodeRouteList creates with new.
    m_routes.clearAndDestroy();
    m_tsId = 0;
    m_destination = ALL_USERS;
    m_routeType = NOT_SPECIFIED;
}

void KVATPRoutableMessage::FreeFieldData()
{
    ResetRouting();
    KVATPNamedMessage::FreeFieldData();
}

void KVATPRoutableMessage::GetFieldData()
{
    // The result of DecodeFieldData is ignored, so a field that nobody recognises does not end the
    // decoding.
    DecodeEachField([this](KVATPField& f) { DecodeFieldData(f); });
}

// Rebuilds ids from a flat run of fields in which an id may have one part or both, with no
// separator. A part that is already set marks the start of the next id. For the legacy part 5, the
// ext part 9 and the legacy part 6, the third field flushes the id (ext 9, legacy 5), and the last
// flush adds (ext 0, legacy 6).
void KVATPRoutableMessage::DecodeRouteList(const KVATPField& f)
{
    const KVATUDataRep& v = f.Data();
    KVATUByteStream nested(v.stream.data, v.stream.len, v.stream.numFields);
    nested.Start();
    KVATPTSSessionId current;
    bool hasLegacy = false, hasId = false;
    auto flush = [&]() {
        if (hasLegacy || hasId)
            m_routes.append(new KVATPTSSessionId(current));
        current.Reset(0, 0);
        hasLegacy = hasId = false;
    };
    for (unsigned int i = 0; i < v.stream.numFields; ++i) {
        KVATPField n;
        n << nested;
        if (n.Id() == kTsSessionId) {
            if (hasLegacy)
                flush();
            // Reset sets both parts at once, so the part read earlier has to be passed back in.
            current.Reset(current.GetExtSessionId(), n.ValueUInt32Safe());
            hasLegacy = true;
        } else if (n.Id() == kExtTsSessionId) {
            if (hasId)
                flush();
            current.Reset(n.ValueUInt32Safe(), current.GetLegacyId());
            hasId = true;
        }
    }
    // No further field follows the last id to push it out. For an empty list this adds nothing.
    flush();
}

bool KVATPRoutableMessage::DecodeFieldData(KVATPField& f)
{
    // A repeated USERNAME, SESSIONID or number replaces the earlier value, whereas each route list
    // adds to m_routes. Texts are copied because the same field object is reused for the next
    // read.
    switch (f.Id()) {
    case TS_SESSION_LIST:
        // Only a plain nested list is opened; anything else in its place is
        // not a route list.
        if (!IsOpenableStream(f))
            return CheckField(f);
        DecodeRouteList(f);
        return true;
    case USERNAME:
        m_user = f.ValueStringSafe();
        m_hasUser = true;
        return true;
    case SESSIONID:
        m_sessionId = f.ValueStringSafe();
        m_hasSessionId = true;
        return true;
    case TS_ID: m_tsId = KVATPNumberOfField(f); return true;
    // Any value other than USER_LIST is taken as ALL_USERS, so a received 7 becomes 1.
    case DESTINATION: m_destination = KVATPNumberOfField(f) == USER_LIST ? USER_LIST : ALL_USERS; return true;
    case ROUTE_TYPE: m_routeType = KVATPNumberOfField(f); return true;
    case kTsSessionId:
    case kExtTsSessionId: return true;  // only meaningful inside a route list
    default: return CheckField(f);
    }
}

KVATPRoutableMessage* KVATPRoutableMessage::CreateMsgWithoutRouting()
{
    // The ids listed here are the fields to leave out of the copy.
    KVTValSlist<int> ids;
    ids.append(TS_SESSION_LIST);
    KVATPMessage* copy = CreateFilteredMessage(this, ids);
    KVATPRoutableMessage* routable = dynamic_cast<KVATPRoutableMessage*>(copy);
    // A copy of another class cannot be returned and would leak; if the copy is null already, the
    // delete does nothing. The caller owns the message that is returned.
    if (routable == nullptr)
        delete copy;
    return routable;
}

KVATUString KVATPRoutableMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    const unsigned int rt = m_routeType;
    KVATUString text(KVATPNameMap::RouteTypeToString(rt));
    const char* session = m_hasSessionId ? m_sessionId.c_str() : nullptr;
    const int tsId = static_cast<int>(m_tsId);
    switch (level) {
    case Level1: return text;
    case Level2:
        if (rt == TS_NOTIFY || rt == AM_NOTIFY) {
            text += " ";
            text += KVATPNameMap::DestinationToString(m_destination);
        }
        return text;
    case Level3: {
        text += " ";
        KVATUString detail;
        // A post names just its first route, since that is where it comes from or goes to; a
        // notification to a user list names them all below.
        if (rt == TS_POST || rt == GW_POST) {
            const KVATUString first = GetTsSessionId().AsString();
            if (session != nullptr)
                OMBXFormatString(detail, "%s TS:%d Id:%s", KVATPNameMap::GetPrintString(session), tsId, first.c_str());
            else
                OMBXFormatString(detail, "TS:%d Id:%s", tsId, first.c_str());
        } else if (rt == TS_NOTIFY || rt == GW_NOTIFY) {
            if (session != nullptr)
                OMBXFormatString(detail, "%s TS:%d", KVATPNameMap::GetPrintString(session), tsId);
            else
                OMBXFormatString(detail, "TS:%d", tsId);
            if (m_destination == ALL_USERS) {
                detail += " (All Users)";
            } else {
                for (const KVSListNode<KVATPTSSessionId*>* n = m_routes.head; n != nullptr; n = n->next) {
                    detail += " Id:";
                    detail += n->value->AsString();
                }
            }
        } else if (rt >= AM_POST && rt <= SM_NOTIFY) {
            OMBXFormatString(detail, "User %s Session %s",
                             KVATPNameMap::GetPrintString(m_hasUser ? m_user.c_str() : nullptr),
                             KVATPNameMap::GetPrintString(session));
        } else {
            detail = "ERROR: no route type";
        }
        text += detail;
        return text;
    }
    default: return GetName(false);
    }
}

// ---------------------------------------------------------------- trading-session routable message

KVATPTSRoutableMessage::KVATPTSRoutableMessage() = default;

KVATPTSRoutableMessage::KVATPTSRoutableMessage(unsigned short type, unsigned int cmd, const char* sessionId,
                                               const KVATPTSSessionId& ts, const char* user, unsigned int tsId)
    : KVATPRoutableMessage(sessionId, ts, tsId, TS_POST, type, user)
{
    *this << KVATPField(CMD, cmd, KVATUField::UInt32);
}

KVATPTSRoutableMessage::KVATPTSRoutableMessage(unsigned short type, unsigned int cmd, const KVATPStatusInfo& status,
                                               const char* sessionId, const KVATPTSSessionId& ts, const char* user,
                                               unsigned int tsId)
    : KVATPRoutableMessage(sessionId, ts, tsId, TS_NOTIFY, type, user)
{
    PackCommandAndStatus(cmd, status);
}

KVATPTSRoutableMessage::KVATPTSRoutableMessage(unsigned short type, unsigned int cmd, const KVATPStatusInfo& status,
                                               unsigned int tsId)
    : KVATPRoutableMessage(tsId, TS_NOTIFY, type, ALL_USERS)
{
    PackCommandAndStatus(cmd, status);
}

void KVATPTSRoutableMessage::PackCommandAndStatus(unsigned int cmd, const KVATPStatusInfo& status)
{
    *this << KVATPField(CMD, cmd, KVATUField::UInt32);
    // The status writes to the stream directly instead of through operator<<, so the position is
    // moved to the end of the body first. Decoded data needs no handling here, as packing CMD has
    // already dropped it.
    EndOfData();
    status.pack(GetByteStream());
}

KVATPTSRoutableMessage::~KVATPTSRoutableMessage() = default;

unsigned int KVATPTSRoutableMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

const KVATPStatusInfo& KVATPTSRoutableMessage::GetCmdStatus()
{
    EnsureFieldData();
    return m_status;
}

// The order decides who gets a field: what the status accepts never reaches the routing switch.
bool KVATPTSRoutableMessage::DecodeFieldData(KVATPField& f)
{
    if (f.Id() == CMD) {
        m_cmd = KVATPNumberOfField(f);
        return true;
    }
    if (m_status.decode(f))
        return true;
    return KVATPRoutableMessage::DecodeFieldData(f);
}

void KVATPTSRoutableMessage::FreeFieldData()
{
    // A message without a CMD field therefore answers 0 from GetCmd.
    m_cmd = 0;
    m_status.clear();
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPTSRoutableMessage::Describe(DescribeLevel_e level)
{
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    const unsigned int cmd = GetCmd();
    // The route type selects the table in which the command number is looked up. A message with no
    // ROUTE_TYPE field counts as not being a post and takes the system command and status form.
    if (GetRouteType() == TS_POST)
        return KVATUString(KVATPNameMap::UserCommandToString(cmd));
    KVATUString text(KVATPNameMap::SystemCommandToString(cmd));
    text += " ";
    text += GetCmdStatus().asString();
    return text;
}
