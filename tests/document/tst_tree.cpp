// The tree's own storage: node texts kept in the node up to 15 bytes and in a block
// beyond, and child lists that keep one child in place and grow into a block.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/FastXmlReader.h"
#include "document/XmlTree.h"

using xml::Node;
using xml::NodeType;

namespace {

struct TextCase {
    const char* name;
    std::string text;
};

class NodeText : public testing::TestWithParam<TextCase> {};

TEST_P(NodeText, KeepsEveryByteOfNamesAndValues)
{
    const std::string& text = GetParam().text;
    const auto element = Node::MakeElement(text.empty() ? "e" : text);
    const auto textNode = Node::MakeText(text);
    EXPECT_EQ(textNode->Value(), text);
    EXPECT_TRUE(textNode->Name().empty());
    if (!text.empty()) {
        EXPECT_EQ(element->Name(), text);
    }
    EXPECT_TRUE(element->Value().empty());

    // Both directions across the 15-byte border, and back.
    for (const std::string& next :
         {std::string("short"), std::string(40, 'x'), text, std::string()}) {
        textNode->SetValue(next);
        EXPECT_EQ(textNode->Value(), next);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, NodeText,
    testing::Values(TextCase{"Empty", ""}, TextCase{"OneByte", "a"},
                    TextCase{"FifteenBytes", "abcdefghijklmno"},
                    TextCase{"SixteenBytes", "abcdefghijklmnop"},
                    TextCase{"ZeroBytesInside", std::string("a\0b\0", 4)},
                    TextCase{"NonAscii",
                             "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC 100 \xF0\x9F\x8C\x85 sunset"},
                    TextCase{"Long", std::string(100000, 'q')}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(NodeText, ValueMayBeSetFromItsOwnText)
{
    for (const std::string& text :
         {std::string("tiny"), std::string("long enough to live in a block of its own")}) {
        const auto node = Node::MakeText(text);
        node->SetValue(node->Value());
        EXPECT_EQ(node->Value(), text);
        node->SetValue(node->Value().substr(1));
        EXPECT_EQ(node->Value(), text.substr(1));
    }
}

TEST(NodeText, NamedKindsKeepTheirSecondText)
{
    Node instruction(NodeType::ProcessingInstruction, "target-name-longer-than-fifteen", "data");
    EXPECT_EQ(instruction.Name(), "target-name-longer-than-fifteen");
    EXPECT_EQ(instruction.Value(), "data");
    instruction.SetValue("other data");
    EXPECT_EQ(instruction.Name(), "target-name-longer-than-fifteen");
    EXPECT_EQ(instruction.Value(), "other data");
}

// Attributes and a second text live apart from the node, found by its address: they must
// stay with it through every change to its children and go with it, so that the next node
// made at the same address starts without them.
TEST(NodeRarePart, StaysThroughChildEditsAndGoesWithItsNode)
{
    for (int round = 0; round < 200; ++round) {
        auto element = Node::MakeElement("image");
        EXPECT_TRUE(element->Attributes().empty()) << "round " << round;
        element->Attributes().push_back({"id", std::to_string(round)});
        for (int i = 0; i < 9; ++i)
            element->AppendChild(Node::MakeElement("c" + std::to_string(i)));
        element->RemoveChildAt(0);
        element->RemoveChildrenIf([](const Node& child) { return child.Name() != "c5"; });
        element->CompactChildren();
        ASSERT_EQ(element->ChildCount(), 1u);
        element->RemoveChildAt(0);
        ASSERT_EQ(element->Attributes().size(), 1u) << "round " << round;
        EXPECT_EQ(element->Attributes()[0].value, std::to_string(round));

        auto instruction = std::make_unique<Node>(NodeType::ProcessingInstruction, "pi",
                                                  "data " + std::to_string(round));
        instruction->SetValue("changed " + std::to_string(round));
        EXPECT_EQ(instruction->Value(), "changed " + std::to_string(round));
        element->AppendChild(std::move(instruction));
        element.reset(); // both go; the next round's nodes may take their places
    }
}

// Names the children of parent in order, e.g. "a,b,c".
std::string ChildNames(const Node& parent)
{
    std::string names;
    for (std::size_t i = 0; i < parent.ChildCount(); ++i) {
        if (i)
            names += ',';
        names += parent.ChildAt(i)->Name();
    }
    return names;
}

TEST(NodeChildren, KeepOrderThroughGrowthRemovalAndCompaction)
{
    Node parent(NodeType::Element, "p");
    EXPECT_EQ(parent.LastChild(), nullptr);
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "c" + std::to_string(i);
        Node* added = parent.AppendChild(Node::MakeElement(name));
        EXPECT_EQ(added->Parent(), &parent);
        EXPECT_EQ(parent.LastChild(), added);
        expected += (i ? "," : "") + name;
        ASSERT_EQ(ChildNames(parent), expected) << "after " << i + 1;
    }

    parent.CompactChildren();
    EXPECT_EQ(ChildNames(parent), expected);

    const auto first = parent.RemoveChildAt(0);
    EXPECT_EQ(first->Name(), "c0");
    EXPECT_EQ(first->Parent(), nullptr);
    const auto last = parent.RemoveChildAt(parent.ChildCount() - 1);
    EXPECT_EQ(last->Name(), "c39");
    parent.RemoveChildrenIf([](const Node& child) { return child.Name().size() == 2; }); // c1..c9
    EXPECT_EQ(ChildNames(parent).substr(0, 11), "c10,c11,c12");
    EXPECT_EQ(parent.ChildCount(), 29u); // c10..c38

    // Down to one child (kept in place) and none, then growing again.
    parent.RemoveChildrenIf([](const Node& child) { return child.Name() != "c20"; });
    parent.CompactChildren();
    EXPECT_EQ(ChildNames(parent), "c20");
    parent.AppendChild(Node::MakeElement("d"));
    parent.AppendChild(Node::MakeElement("e"));
    EXPECT_EQ(ChildNames(parent), "c20,d,e");
    parent.RemoveChildrenIf([](const Node&) { return true; });
    EXPECT_EQ(parent.ChildCount(), 0u);
    parent.CompactChildren();
    parent.AppendChild(Node::MakeText("again"));
    EXPECT_EQ(parent.ChildAt(0)->Value(), "again");
}

TEST(NodeChildren, EditsAreCountedOnlyWhenTheListChanges)
{
    Node parent(NodeType::Element, "p");
    parent.AppendChild(Node::MakeElement("a"));
    parent.AppendChild(Node::MakeElement("b"));
    const auto before = parent.ChildEdits();
    parent.RemoveChildrenIf([](const Node&) { return false; });
    parent.CompactChildren();
    EXPECT_EQ(parent.ChildEdits(), before);
    parent.RemoveChildrenIf([](const Node& child) { return child.Name() == "a"; });
    EXPECT_NE(parent.ChildEdits(), before);
}

// Every way a child list changes, in a long random sequence, against plain vectors: the
// lists keep their pointers inline, in pooled and general blocks that grow, and in blocks
// cut to size, and erasing may leave a block larger than a list believes. Many lists are
// edited at once, half of them made by the reader (which takes its blocks in runs), so that
// a block given back to the wrong pool would soon be handed to two lists, and one list's
// edits would show in another's. Run under AddressSanitizer this also catches a write past
// a block.
TEST(NodeChildren, AgreeWithPlainListsThroughRandomEdits)
{
    // Elements of 0 to 11 children each, so that every pooled size is made by the reader.
    std::string text = "<r>";
    for (int count = 0; count < 12; ++count) {
        text += "<e>";
        for (int i = 0; i < count; ++i)
            text += "<a/>";
        text += "</e>";
    }
    text += "</r>";
    const auto document = xml::FastParse(text);
    ASSERT_NE(document, nullptr);
    Node* root = document->DocumentElement();

    std::vector<std::unique_ptr<Node>> own;
    std::vector<Node*> parents;
    for (std::size_t i = 0; i < root->ChildCount(); ++i)
        parents.push_back(root->ChildAt(i));
    for (int i = 0; i < 12; ++i)
        parents.push_back(own.emplace_back(Node::MakeElement("p")).get());
    std::vector<std::vector<Node*>> expected(parents.size());
    for (std::size_t p = 0; p < parents.size(); ++p)
        for (std::size_t i = 0; i < parents[p]->ChildCount(); ++i)
            expected[p].push_back(parents[p]->ChildAt(i));

    std::mt19937 random(20261217);
    int serial = 0;
    for (int step = 0; step < 40000; ++step) {
        const std::size_t which = random() % parents.size();
        Node& parent = *parents[which];
        std::vector<Node*>& list = expected[which];
        const int action = static_cast<int>(random() % 10);
        if (action < 5 || list.empty()) {
            const int burst = 1 + static_cast<int>(random() % 9);
            for (int i = 0; i < burst; ++i)
                list.push_back(
                    parent.AppendChild(Node::MakeElement("c" + std::to_string(serial++))));
        } else if (action < 8) {
            const std::size_t at = random() % list.size();
            EXPECT_EQ(parent.RemoveChildAt(at).get(), list[at]);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (action == 8) {
            parent.CompactChildren();
        } else {
            const std::size_t keep = random() % (list.size() + 1);
            const Node* cut = keep < list.size() ? list[keep] : nullptr;
            bool reached = false;
            parent.RemoveChildrenIf(
                [&](const Node& child) { return reached = reached || &child == cut; });
            list.resize(keep);
        }
        // Keep the lists short now and then, so that they pass through one child and none.
        if (list.size() > 70) {
            parent.RemoveChildrenIf([](const Node&) { return true; });
            list.clear();
        }
        for (std::size_t p = 0; p < parents.size(); ++p) {
            ASSERT_EQ(parents[p]->ChildCount(), expected[p].size()) << "step " << step;
            for (std::size_t i = 0; i < expected[p].size(); ++i)
                ASSERT_EQ(parents[p]->ChildAt(i), expected[p][i]) << "step " << step;
            ASSERT_EQ(parents[p]->LastChild(), expected[p].empty() ? nullptr : expected[p].back());
        }
    }
}

} // namespace
