// The command numbers named once: every constant is read back from the name
// map as the text of its own row, and its name is that text spelled as a C++
// name, so that a constant cannot stand for a neighbouring command.
#include "protocol/core/command_ids.h"

#include "protocol/core/command_names.h"

#include <gtest/gtest.h>

#include <string>

#include "support/name_map_test_support.h"

namespace {

struct Constant {
    unsigned int value;
    const char* name;
    const char* text;
};

#define COMMAND_CONSTANT(family, number, name, text) {family::name, #name, text},
#define USER_CONSTANT(number, name, text) COMMAND_CONSTANT(KVATPUserCommand, number, name, text)
#define SYSTEM_CONSTANT(number, name, text) COMMAND_CONSTANT(KVATPSystemCommand, number, name, text)
#define UNNAMED_CONSTANT(number, name) {KVATPSystemCommand::name, #name, "Unknown"},

const Constant kUserConstants[] = {KVATP_USER_COMMANDS(USER_CONSTANT)};
const Constant kSystemConstants[] = {KVATP_SYSTEM_COMMANDS(SYSTEM_CONSTANT)
                                         KVATP_UNNAMED_SYSTEM_COMMANDS(UNNAMED_CONSTANT)};

TEST(CommandIds, EveryConstantIsTheNumberOfItsText)
{
    struct Family {
        const char* map;
        const Constant* begin;
        const Constant* end;
        const char* (*toString)(unsigned int);
    };
    const Family families[] = {
        {"user", std::begin(kUserConstants), std::end(kUserConstants), &KVATPNameMap::UserCommandToString},
        {"system", std::begin(kSystemConstants), std::end(kSystemConstants), &KVATPNameMap::SystemCommandToString},
    };
    for (const Family& family : families) {
        for (const Constant* c = family.begin; c != family.end; ++c) {
            EXPECT_STREQ(c->text, family.toString(c->value)) << family.map << " " << c->name;
            if (std::string(c->text) != "Unknown") {
                EXPECT_EQ(ConstantNameOf(c->text), c->name) << family.map << " " << c->value;
            }
        }
    }
}

}  // namespace
