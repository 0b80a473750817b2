#pragma once
// The sixteen topics on which the interface and the engine write their
// diagnostic lines (see utilities/logs/topic_log.h for how a line is
// written). They are registered when the library is loaded, before the
// static objects of any unit that includes this header, and live to the end
// of the process; the profile's TopicLog section switches them on or off at
// initialisation. Any thread may read and write them.

#include "platform/export.h"
#include "utilities/logs/topic_log.h"

#include <string>

// Declared in the library's namespace, so that an application's own globals
// of these names neither clash with them at link time nor stand in for them
// at run time; the using-declarations keep the plain names for C++ code.
namespace ombx {
extern OMBX_EXPORT KVTopicLog::Topic& API_TOPIC;               // "OMBX", on
extern OMBX_EXPORT KVTopicLog::Topic& API_SESSION_TOPIC;       // "SESS", on
extern OMBX_EXPORT KVTopicLog::Topic& API_USER_TOPIC;          // "USER", on
extern OMBX_EXPORT KVTopicLog::Topic& API_TRADER_TOPIC;        // "TRDR", on
extern OMBX_EXPORT KVTopicLog::Topic& API_RECOVERY_TOPIC;      // "RCVR", on
extern OMBX_EXPORT KVTopicLog::Topic& API_PROXY_TOPIC;         // "PROX", on
extern OMBX_EXPORT KVTopicLog::Topic& API_BEAT_TOPIC;          // "BEAT", off
extern OMBX_EXPORT KVTopicLog::Topic& API_MESSAGE_TOPIC;       // "MSG!", off
extern OMBX_EXPORT KVTopicLog::Topic& API_SUMMARY_TOPIC;       // "MSGS", off
extern OMBX_EXPORT KVTopicLog::Topic& API_RECONNECTION_TOPIC;  // "RCNT", on
extern OMBX_EXPORT KVTopicLog::Topic& API_GUM_TOPIC;           // "GUM", off
extern OMBX_EXPORT KVTopicLog::Topic& API_FTX_TOPIC;           // "FTX", on
extern OMBX_EXPORT KVTopicLog::Topic& API_MKTOOB_TOPIC;        // "MKTOOB", on
extern OMBX_EXPORT KVTopicLog::Topic& API_DD_TOPIC;            // "DD", off
extern OMBX_EXPORT KVTopicLog::Topic& API_EXT_DEC_TOPIC;       // "PRIC", on
extern OMBX_EXPORT KVTopicLog::Topic& API_FLOW_TOPIC;          // "FLOW", off
}  // namespace ombx
using ombx::API_TOPIC;
using ombx::API_SESSION_TOPIC;
using ombx::API_USER_TOPIC;
using ombx::API_TRADER_TOPIC;
using ombx::API_RECOVERY_TOPIC;
using ombx::API_PROXY_TOPIC;
using ombx::API_BEAT_TOPIC;
using ombx::API_MESSAGE_TOPIC;
using ombx::API_SUMMARY_TOPIC;
using ombx::API_RECONNECTION_TOPIC;
using ombx::API_GUM_TOPIC;
using ombx::API_FTX_TOPIC;
using ombx::API_MKTOOB_TOPIC;
using ombx::API_DD_TOPIC;
using ombx::API_EXT_DEC_TOPIC;
using ombx::API_FLOW_TOPIC;

// Writes line on the topic when the topic is allowed, holding the topic
// log's lock for the whole line.
OMBX_EXPORT void KVATILogTopicLine(const KVTopicLog::Topic& topic, const std::string& line);

// Builds the topics once; run from every unit that includes this header.
OMBX_EXPORT void KVATIRegisterApiTopics();

struct KVATIApiTopicsStartup {
    KVATIApiTopicsStartup() { KVATIRegisterApiTopics(); }
};
static const KVATIApiTopicsStartup kvatiApiTopicsStartup;
