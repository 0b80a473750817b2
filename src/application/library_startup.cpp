#include "application/library_startup.h"

#include "protocol/catalogue/message_catalogue.h"
#include "protocol/core/protocol_message.h"
#include "sockets/socket.h"
#include "utilities/logs/app_info_registry.h"

#include <string>

int32_t libOMBX::sm_iCount_ = 0;

libOMBX::libOMBX()
{
    if (sm_iCount_ == 0)
        Init("libOMBX");
    ++sm_iCount_;
}

libOMBX::~libOMBX()
{
    if (sm_iCount_-- == 1)
        Cleanup("libOMBX");
}

void libOMBX::Init(const char* name)
{
    // The catalogue's message types first: asking for the protocol
    // identification builds the protocol registry, and a registry that
    // cannot be built ends the process there.
    KVATPMessageCatalogue::Install();
    const std::string version = std::string("1.4.13.0 [") + KVATPMessage::Ident() + "]";
    KVAppInfoReg::Instance().RegisterLib(name, version.c_str(), "Apr 28 2006", "Ombrix API");
    OMBXSocket::initSocketAdapter();
}

void libOMBX::Cleanup(const char* name) { KVAppInfoReg::Instance().UnRegister(name); }
