/*
 * Exercises a facade over a property collection, from typed setters and getters to replacement,
 * copying and building a reply. A value is read back through the getter for its type, and misuse
 * surfaces as the collection's own exceptions. Single values and value lists are kept apart, so
 * one name can exist in both. The stored order of the single values is read by walking their
 * linked list.
 */
#include "engine/common/application_property_facade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Facade = KVATIApplicationPropertyCollection;
using Collection = KVATPApplicationPropertyCollection;

// The names of the single-value properties in stored order.
std::vector<std::string> names(const Facade& f)
{
    std::vector<std::string> out;
    for (const auto* node = f.getPropertyStringValueCollection().getPropertyStringValues().head; node != nullptr;
         node = node->next)
        out.push_back(node->value.first.c_str());
    return out;
}

}  // namespace

TEST(KVATIApplicationPropertyCollection, ComponentIdentityIsPassedOn)
{
    Facade f("Blotter", "2.1", 0x0201u);
    f.setPropertyCategory(9);
    EXPECT_STREQ("Blotter", f.getComponentName());
    EXPECT_STREQ("2.1", f.getComponentVersion());
    EXPECT_EQ(0x0201u, f.getComponentVersionAsInt());
    EXPECT_EQ(9u, f.getPropertyCategory());
}

TEST(KVATIApplicationPropertyCollection, TypedSettersRoundTripThroughTheFacade)
{
    Facade f("c", "1", 1);
    f.setProperty("s", "text", true);
    f.setBooleanProperty("b", true, false);
    // 4000000000 is above the signed 32-bit maximum of 2147483647, so it survives only if the
    // unsigned overload keeps it unsigned; -7 takes the signed one.
    f.setIntegerProperty("u", 4000000000u, false);
    f.setIntegerProperty("i", -7, false);
    f.setBufferProperty("doc", "<portfolio/>", true);

    EXPECT_STREQ("text", f.getProperty("s"));
    EXPECT_TRUE(f.getIncludePropertyInReply("s"));
    EXPECT_TRUE(f.getBooleanProperty("b"));
    EXPECT_EQ(4000000000u, f.getUnsignedIntegerProperty("u"));
    EXPECT_EQ(-7, f.getIntegerProperty("i"));
    EXPECT_STREQ("<portfolio/>", f.getBufferProperty("doc"));
    // A buffer can also be read as plain text, although its type stays Buffer.
    EXPECT_STREQ("<portfolio/>", f.getProperty("doc"));
    EXPECT_EQ(PropertyInfo::Buffer, f.getPropertyType("doc"));
    EXPECT_EQ(PropertyInfo::SignedInteger, f.getPropertyType("i"));
}

// The times of a 64-bit time_t survive: one past 2^31 would wrap in 32 bits.
TEST(KVATIApplicationPropertyCollection, TimesBeyondThirtyTwoBitsRoundTrip)
{
    Facade f("c", "1", 1);
    for (const long value : {0L, 1700000000L, 2147483648L + 5, -2147483653L, 253402300799L}) {
        f.setTimeProperty("t", value, false);
        EXPECT_EQ(value, f.getTimetProperty("t"));
        EXPECT_EQ(PropertyInfo::Time, f.getPropertyType("t"));
    }
    // The comma operator sets the time first and then reads it as text, which is the plain decimal
    // count of seconds.
    EXPECT_STREQ("2147483653", (f.setTimeProperty("t", 2147483653L, false), f.getProperty("t")));
    f.setProperty("s", "x", false);
    // A name that exists with another type and a name that does not exist raise different
    // exceptions.
    EXPECT_THROW(f.getTimetProperty("s"), Collection::PropertyTypeDoesNotMatch);
    EXPECT_THROW(f.getTimetProperty("none"), Collection::PropertyNameUnknown);
}

TEST(KVATIApplicationPropertyCollection, SettingANameAgainReplacesItsProperty)
{
    Facade f("c", "1", 1);
    f.setProperty("a", "1", false);
    f.setProperty("b", "2", false);
    f.setProperty("c", "3", false);
    Facade::PropertyValueList list;
    list.append(PropertyInfo(KVATUString("x")));
    f.setProperty("b", list);

    // A single value of another type replaces the text; the list of the same
    // name is a different property and stays.
    f.setIntegerProperty(" b ", 5, true);
    // The value was set under " b " and is found under "b", so surrounding blanks do not count as
    // part of a name.
    EXPECT_EQ(5, f.getIntegerProperty("b"));
    EXPECT_TRUE(f.getIncludePropertyInReply("b"));
    // Replacing removes the old property and appends the new one, so b moves from the middle to
    // the end.
    EXPECT_EQ((std::vector<std::string>{"a", "c", "b"}), names(f));
    ASSERT_TRUE(f.HasPropertyValueList("b"));

    Facade::PropertyValueList other;
    other.append(PropertyInfo(KVATUString("y")));
    other.append(PropertyInfo(KVATUString("z")));
    f.setProperty("b", other);
    // The new list takes the place of the old one: y and z make 2, where merging with x would give
    // 3.
    EXPECT_EQ(2u, f.getPropertyValueList("b").count);
    EXPECT_EQ(1u, f.getPropertyStringValueCollection().getPropertyStringValueLists().count);
    EXPECT_EQ(5, f.getIntegerProperty("b"));

    // A refused name leaves everything as it was.
    EXPECT_THROW(f.setProperty("", "v", false), Collection::PropertyNameNull);
    // The empty name must be rejected before any removal, since replacing works by taking out the
    // old property.
    EXPECT_EQ((std::vector<std::string>{"a", "c", "b"}), names(f));
}

TEST(KVATIApplicationPropertyCollection, GettersRaiseTheCollectionsErrors)
{
    Facade f("c", "1", 1);
    f.setProperty("s", "text", false);
    EXPECT_THROW(f.getProperty("missing"), Collection::PropertyNameUnknown);
    EXPECT_THROW(f.getBooleanProperty("s"), Collection::PropertyTypeDoesNotMatch);
    // s exists, but as a single value, so the list lookup reports an unknown name and not a wrong
    // type.
    EXPECT_THROW(f.getPropertyValueList("s"), Collection::PropertyNameUnknown);
    // Names are case-sensitive: "S" does not find "s".
    EXPECT_FALSE(f.HasPropertyValue("S"));
}

TEST(KVATIApplicationPropertyCollection, CopiesAreIndependent)
{
    Facade original("c", "1", 1);
    original.setProperty("shared", "1", false);
    Facade copy(original);
    Facade assigned("other", "9", 9);
    assigned = original;
    copy.setProperty("onlyCopy", "2", false);
    assigned.setProperty("shared", "changed", false);

    EXPECT_FALSE(original.HasPropertyValue("onlyCopy"));
    EXPECT_STREQ("1", original.getProperty("shared"));
    EXPECT_STREQ("c", assigned.getComponentName());

    // The next line assigns the object to itself through this reference. An assignment that
    // emptied its target before copying would lose the property.
    const Facade& same = assigned;
    assigned = same;
    EXPECT_STREQ("changed", assigned.getProperty("shared"));

    Collection collection("wrapped", "3", 3);
    collection.setProperty("k", "v", PropertyInfo::String, false);
    // Wrapping copies the collection, so writing "w" through the facade leaves the collection's
    // "v" alone.
    Facade wrapped(collection);
    wrapped.setProperty("k", "w", false);
    EXPECT_EQ("v", collection.getPropertyValue("k"));
}

TEST(KVATIApplicationPropertyCollection, ReplyTakesOnlyTheFlaggedProperties)
{
    Facade request("c", "1", 1);
    // The last argument is the include-in-reply flag. Only two sets it; the false before it in
    // three's call is the property's value.
    request.setProperty("one", "1", false);
    request.setIntegerProperty("two", 2, true);
    request.setBooleanProperty("three", false, false);

    Facade reply("c", "1", 1);
    reply.PrepareReply(request);
    EXPECT_EQ(std::vector<std::string>{"two"}, names(reply));
    EXPECT_EQ(2, reply.getIntegerProperty("two"));
}
