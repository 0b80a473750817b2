/*
 * Checks a property record that holds a value text, a type, a reply flag and an optional byte
 * buffer side by side. The constructor copies the bytes it is given, and whether the record counts
 * as a buffer follows from that copy, not from the type. Emptying, copying and assigning are then
 * tried to see that no two records share a buffer.
 */
#include "protocol/session/property_info.h"

#include <gtest/gtest.h>

#include <string>

TEST(PropertyInfo, BufferRecordReportsBufferUntilEmptied)
{
    // The final zero belongs to the ten bytes: the length comes from the argument, not from a
    // terminator.
    const char bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    PropertyInfo info(bytes, sizeof bytes, PropertyInfo::Buffer, true);
    EXPECT_TRUE(info.IsBufferProperty());
    EXPECT_FALSE(info.IsStringType());
    EXPECT_TRUE(info.GetValue().empty());
    EXPECT_EQ(10u, info.GetBufferLength());
    EXPECT_NE(static_cast<const void*>(bytes), static_cast<const void*>(info.GetBuffer()));

    info.empty();
    EXPECT_FALSE(info.IsBufferProperty());
    EXPECT_TRUE(info.IsStringType());
    EXPECT_FALSE(info.GetIncludeInReply());
    EXPECT_EQ(nullptr, info.GetBuffer());
    EXPECT_EQ(0u, info.GetBufferLength());
}

TEST(PropertyInfo, NoBytesOrZeroLengthGiveNoBuffer)
{
    PropertyInfo none(nullptr, 5, PropertyInfo::Buffer, false);
    EXPECT_FALSE(none.IsBufferProperty());
    EXPECT_EQ(0u, none.GetBufferLength());
    PropertyInfo zero("abc", 0, PropertyInfo::Buffer, false);
    EXPECT_FALSE(zero.IsBufferProperty());
    // The type stays Buffer though there is no buffer, so the type alone doesn't tell whether
    // GetBuffer has bytes.
    EXPECT_EQ(PropertyInfo::Buffer, zero.GetType());
}

TEST(PropertyInfo, CopiesAreDeepAndIndependent)
{
    PropertyInfo original("abcdef", 6, PropertyInfo::Buffer, true);
    original.SetValue("text");
    PropertyInfo copy(original);
    PropertyInfo assigned;
    assigned = original;
    for (const PropertyInfo* p : {&copy, &assigned}) {
        EXPECT_EQ("text", p->GetValue());
        EXPECT_EQ(PropertyInfo::Buffer, p->GetType());
        EXPECT_TRUE(p->GetIncludeInReply());
        ASSERT_EQ(6u, p->GetBufferLength());
        EXPECT_NE(original.GetBuffer(), p->GetBuffer());
        EXPECT_EQ("abcdef", std::string(p->GetBuffer(), 6));
    }
    // Emptying the source shows that both copies hold bytes of their own.
    original.empty();
    EXPECT_EQ("abcdef", std::string(copy.GetBuffer(), 6));
    EXPECT_EQ("abcdef", std::string(assigned.GetBuffer(), 6));

    // Assigning over a record that has a buffer replaces it; plain text drops it.
    assigned = PropertyInfo("plain", PropertyInfo::SignedInteger, false);
    EXPECT_FALSE(assigned.IsBufferProperty());
    EXPECT_EQ("plain", assigned.GetValue());
}

TEST(PropertyInfo, SelfAssignmentKeepsEverything)
{
    PropertyInfo info("xyz", 3, PropertyInfo::Buffer, true);
    info.SetValue("cached");
    // Assigning through an alias matters because releasing the old buffer before copying would
    // destroy the bytes still to be read.
    PropertyInfo& alias = info;
    info = alias;
    EXPECT_EQ("cached", info.GetValue());
    EXPECT_EQ(PropertyInfo::Buffer, info.GetType());
    EXPECT_TRUE(info.GetIncludeInReply());
    ASSERT_EQ(3u, info.GetBufferLength());
    EXPECT_EQ("xyz", std::string(info.GetBuffer(), 3));
}
