#pragma once
// KVATPComponentMessage (type 27, "Component"): a component of the network
// tells its peer who it is (name, version text and number, identity, type),
// notifies an event (a notify type) and passes name/value properties. The
// engine sends one when the application closes its session (notify type 1
// with the property "USERS"). Built with type 65 it is also the body of the
// dynamic component message.
//
// Received messages decode on the first getter. A message is used by one
// thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "utilities/containers/hash_table.h"
#include "utilities/containers/linked_list.h"
#include "utilities/errors/errors.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class OMBX_EXPORT KVATPComponentMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 27;

    // Component type codes: those of the identification's component type
    // (KVATPNameMap::ComponentTypeToString names them); 0 is none.
    enum ApplicationType : int32_t { NO_APPLICATION_TYPE = 0 };
    // Notify codes; 0 is none. 1: the component closes its session (the
    // property "USERS" lists the users it logs out).
    enum NotifyType : uint8_t { NO_NOTIFY = 0, NOTIFY_CLOSE_SESSION = 1 };

    // GetProperty of a name the message does not carry.
    class OMBX_EXPORT UnknownProperty : public KVATUXmsg {
    public:
        UnknownProperty();
        ~UnknownProperty() override;
    };

    using PropertyList = KVTValSlist<KVATUPair<KVATUString, KVATUString>>;

    // A new empty message for decoding. Another type than 27 records error
    // 20002 (not thrown) and answers null.
    static KVATUMessage* CreateInstance(unsigned short type);

    // COMPONENT_NAME and COMPONENT_VERSION when given, COMPONENT_TYPE when not 0.
    KVATPComponentMessage(const char* name, const char* version, ApplicationType type);
    // The same with another message type (the dynamic component message uses 65).
    KVATPComponentMessage(unsigned int messageType, const char* name, const char* version, ApplicationType type);
    // ACTION_TYPE when the notify type is not 0.
    explicit KVATPComponentMessage(NotifyType notifyType);
    ~KVATPComponentMessage() override;

    // PROPERTY_NAME then PROPERTY_VALUE; nothing when either is null.
    void SetProperty(const char* name, const char* value);
    // Value "Y" or "N"; nothing when the name is null.
    void SetBooleanProperty(const char* name, bool value);
    // Value in decimal; nothing when the name is null.
    void SetIntegerProperty(const char* name, unsigned int value);
    // Nothing for null.
    void SetComponentIdent(const char* ident);
    void SetComponentVersionInt(unsigned int version);

    // Absent texts are empty.
    const KVATUString& GetComponentName() const;
    const KVATUString& GetComponentVersion() const;
    const KVATUString& GetComponentIdent() const;
    unsigned int GetComponentVersionAsInt() const;
    ApplicationType GetComponentType() const;
    NotifyType GetNotifyType() const;
    // Pairs with a non-empty name and value, in body order.
    const PropertyList& GetPropertyList() const;
    bool HasProperty(const char* name) const;
    // The value of the first property of exactly that name; UnknownProperty when none.
    KVATUString GetProperty(const char* name) const;
    // True when the value is exactly "Y".
    bool GetBooleanProperty(const char* name) const;
    // The value read as a number (sign and leading digits, modulo 2^32).
    unsigned int GetIntegerProperty(const char* name) const;

    void GetFieldData() override;
    void FreeFieldData() override;
    // 1: the component name; 2: "Component <name> Version <version>"; 3: empty;
    // any other level the registered name.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form, type 27 (no body yet); a subclass sets its own type.
    KVATPComponentMessage();

private:
    void ResetDecoded();

    KVATUString m_componentName;
    KVATUString m_componentVersion;
    KVATUString m_componentIdent;
    uint32_t m_versionAsInt = 0;
    ApplicationType m_componentType = NO_APPLICATION_TYPE;
    NotifyType m_notifyType = NO_NOTIFY;
    PropertyList m_properties;
};
