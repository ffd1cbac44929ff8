/*
 * Puts the relationship list of a package part through one long sequence: parsing with a repeated
 * id, adding 38 entries, removing, inserting, retargeting and copying. After each stage the id
 * lookup is compared with the list. The order matters, because the later checks on new ids depend
 * on which numbers the earlier steps left in use.
 */
#include "merge/package/Relationships.h"

#include <gtest/gtest.h>

#include <string>

namespace tavisk {
namespace {

// Prefix of the relationship type names; every type built here is R plus "slide".
const std::string R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Every lookup by id must agree with the list itself, whatever was added or removed before.
void expectLookupsMatchItems(const Relationships& rels)
{
    // Compares addresses, not values: byId must return the very element held in items(), so a
    // lookup left pointing at a moved or stale entry fails even when its fields match.
    for (const Relationship& rel : rels.items()) {
        const Relationship* found = rels.byId(rel.id);
        ASSERT_NE(found, nullptr) << rel.id;
        EXPECT_EQ(found, &rel) << rel.id;
    }
}

TEST(RelationshipsTest, LookupsFollowAddsInsertsAndRemovals)
{
    const std::string xml = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" Type=\"" + R + "slide\" Target=\"slides/slide1.xml\"/>"
                            "<Relationship Id=\"rId1\" Type=\"" + R + "slide\" Target=\"slides/slide9.xml\"/>"
                            "<Relationship Id=\"rId2\" Type=\"" + R + "slide\" Target=\"slides/slide2.xml\"/>"
                            "</Relationships>";
    Relationships rels = Relationships::parse(xml, "/ppt/presentation.xml", "test.pptx");
    // Run on a list parsed from two rId1 entries, this passes only if items() holds no second rId1
    // at an address other than the one byId returns.
    expectLookupsMatchItems(rels);
    // A repeated id: the first one wins.
    ASSERT_NE(rels.byId("rId1"), nullptr);
    // The target is resolved against the part /ppt/presentation.xml, so slides/slide1.xml becomes
    // /ppt/slides/slide1.xml.
    EXPECT_EQ(rels.byId("rId1")->target, "/ppt/slides/slide1.xml");

    std::vector<std::string> added;
    for (int i = 3; i <= 40; ++i)
        added.push_back(rels.add(R + "slide", "/ppt/slides/slide" + std::to_string(i) + ".xml"));
    expectLookupsMatchItems(rels);

    EXPECT_TRUE(rels.remove("rId1"));
    EXPECT_TRUE(rels.remove(added[5]));
    EXPECT_FALSE(rels.remove(added[5]));
    EXPECT_EQ(rels.byId("rId1"), nullptr);
    EXPECT_EQ(rels.byId(added[5]), nullptr);
    expectLookupsMatchItems(rels);
    ASSERT_NE(rels.byId(added.back()), nullptr);
    EXPECT_EQ(rels.byId(added.back())->target, "/ppt/slides/slide40.xml");

    Relationship kept;
    kept.id = "rId1";
    kept.type = R + "slide";
    kept.target = "/ppt/slides/slide99.xml";
    rels.insert(kept);
    EXPECT_THROW(rels.insert(kept), std::exception);
    rels.retarget("rId1", "/ppt/slides/slide100.xml");
    expectLookupsMatchItems(rels);
    EXPECT_EQ(rels.byId("rId1")->target, "/ppt/slides/slide100.xml");

    // New ids follow the highest number in use, whether it was added, inserted or removed.
    EXPECT_EQ(added.back(), "rId40");
    Relationship high = kept;
    high.id = "rId70";
    rels.insert(high);
    EXPECT_EQ(rels.add(R + "slide", "/ppt/slides/slide71.xml"), "rId71");
    EXPECT_TRUE(rels.remove("rId71"));
    EXPECT_TRUE(rels.remove("rId70"));
    // With rId70 and rId71 removed, the highest number left is 40, so the next id is rId41;
    // numbering does not stay at the highest id ever issued.
    EXPECT_EQ(rels.add(R + "slide", "/ppt/slides/slide41.xml"), "rId41");

    // Copies answer from their own list.
    const Relationships copy = rels;
    expectLookupsMatchItems(copy);
    const std::string fresh = rels.add(R + "slide", "/ppt/slides/slide101.xml");
    EXPECT_EQ(copy.byId(fresh), nullptr);
    expectLookupsMatchItems(rels);
}

} // namespace
} // namespace tavisk
