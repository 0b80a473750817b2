#!/usr/bin/env bash
# Checks the exported function interface of the shared library: every plain
# function is exported under its bare (C) name, every decorated one under a
# C++ name of its own, and no symbol of zlib is exported (the library links
# the system's zlib and must not stand in for it).
#
# Usage: check_api_functions.sh SHARED_LIBRARY
#
# Needs bash and nm (binutils).
set -euo pipefail
export LC_ALL=C

if [ $# -ne 1 ]; then
    echo "usage: $0 SHARED_LIBRARY" >&2
    exit 2
fi
shared=$1

plain=(
    KVATIAuthenticate KVATIOpenSession KVATICloseSession KVATILogin KVATILogout KVATISetPassword
    KVATIConnect KVATIDisconnect KVATIPostMessage KVATIMessageLoop KVATIWaitMessage KVATIGetMessage
    KVATIPeekMessage KVATIGetLastError KVATIVersion KVATIDecodeField KVATIDecodeFieldExt
    KVATIDecodeDataField KVATIGetTSSessionInfo KVATIRegisterTSSession KVATIUnregisterTSSession
    KVATIGetAPIConnectionInfo KVATISelectConnectionMode KVATISetProxy
)
decorated=(
    KVATIOpenSession KVATISetPassword KVATIAttach KVATIDetach KVATILogoutPeers
    KVATIReconnectTradingSystems KVATIWaitPeekMessage KVATISetNewMessageCallback
    KVATIDecodeKnownParticipants KVATIGetTSSessionID KVATISendText KVATISendMessage
    KVATISendClientEvent KVATIDownloadFile KVATISendUpgradeReply KVATISetTradeControlFlags
    KVATIGetCounterpartyState KVATIGetSessionManagerName KVATIGetProxy KVATISetLogDirectory
    KVATISetHeartbeatSendMode KVATISetHeartbeatReceiveMode KVATISetComponentType
    KVATIEnableAllTradesFeed KVATIEnableHivecoreSupport KVATIAddApplicationPath
    KVATIGetProfileString KVATISetProfileString
)
zlib=(deflate deflateInit_ inflate inflateInit_ compress compress2 uncompress crc32 adler32 zlibVersion)

exported=$(nm -D --defined-only "$shared" | awk '$2 == "T" || $2 == "W" { print $3 }' | sort -u)
has() { grep -qxE -- "$1" <<<"$exported"; }

faults=0
for name in "${plain[@]}"; do
    if ! has "$name"; then
        echo "not exported under its C name: $name"
        faults=$((faults + 1))
    fi
done
# A free function's C++ name: _Z, the length of the name, the name, then its
# parameter types.
for name in "${decorated[@]}"; do
    if ! has "_Z${#name}${name}[A-Za-z].*"; then
        echo "not exported under a C++ name: $name"
        faults=$((faults + 1))
    fi
done
for name in "${zlib[@]}"; do
    if has "$name"; then
        echo "zlib symbol exported: $name"
        faults=$((faults + 1))
    fi
done

if [ $faults -ne 0 ]; then
    echo "api functions: $faults fault(s) in $(basename "$shared")"
    exit 1
fi
echo "api functions: ${#plain[@]} plain and ${#decorated[@]} decorated functions exported, no zlib symbol"
