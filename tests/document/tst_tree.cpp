// The tree's own storage: every node, text, child array and attribute of a document in the
// document's arena, child lists that keep one child in place and grow into an array, and
// nodes that stay valid out of the tree.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/FastXmlReader.h"
#include "document/XmlTree.h"

using xml::Document;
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
    Document document;
    Node* element = document.AppendChild(document.NewElement(text.empty() ? "e" : text));
    Node* textNode = element->AppendChild(document.NewText(text));
    EXPECT_EQ(textNode->Value(), text);
    EXPECT_TRUE(textNode->Name().empty());
    if (!text.empty()) {
        EXPECT_EQ(element->Name(), text);
    }
    EXPECT_TRUE(element->Value().empty());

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
    Document document;
    Node* root = document.AppendChild(document.NewElement("p"));
    for (const std::string& text :
         {std::string("tiny"), std::string("long enough to need a block of its own")}) {
        Node* node = root->AppendChild(document.NewText(text));
        node->SetValue(node->Value());
        EXPECT_EQ(node->Value(), text);
        node->SetValue(node->Value().substr(1));
        EXPECT_EQ(node->Value(), text.substr(1));
    }
}

TEST(NodeText, NamedKindsKeepTheirSecondText)
{
    Document document;
    Node* instruction = document.AppendChild(document.NewNode(
        NodeType::ProcessingInstruction, "target-name-longer-than-fifteen", "data"));
    EXPECT_EQ(instruction->Name(), "target-name-longer-than-fifteen");
    EXPECT_EQ(instruction->Value(), "data");
    instruction->SetValue("other data");
    EXPECT_EQ(instruction->Name(), "target-name-longer-than-fifteen");
    EXPECT_EQ(instruction->Value(), "other data");
}

// Names repeat and are kept once per document; a name that shares a slot with another
// must still read back as itself, in its own document.
TEST(NodeText, NamesOfTwoDocumentsStayTheirOwn)
{
    Document first;
    Document second;
    std::vector<Node*> ofFirst;
    std::vector<Node*> ofSecond;
    Node* a = first.AppendChild(first.NewElement("a"));
    Node* b = second.AppendChild(second.NewElement("b"));
    for (int i = 0; i < 300; ++i) {
        const std::string name = "n" + std::to_string(i % 150);
        ofFirst.push_back(a->AppendChild(first.NewElement(name)));
        ofSecond.push_back(b->AppendChild(second.NewElement(name + "x")));
    }
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(ofFirst[i]->Name(), "n" + std::to_string(i % 150));
        EXPECT_EQ(ofSecond[i]->Name(), "n" + std::to_string(i % 150) + "x");
        EXPECT_EQ(ofFirst[i]->OwnerDocument(), &first);
        EXPECT_EQ(ofSecond[i]->OwnerDocument(), &second);
    }
}

// An element holds its own attributes: they stay through every change to its children,
// and another element, in the same document or another, starts without them.
TEST(NodeAttributes, StayWithTheirElementThroughChildEdits)
{
    Document document;
    Node* root = document.AppendChild(document.NewElement("r"));
    std::vector<Node*> elements;
    for (int round = 0; round < 50; ++round) {
        Node* element = root->AppendChild(document.NewElement("image"));
        EXPECT_TRUE(element->Attributes().empty()) << "round " << round;
        for (int a = 0; a <= round % 5; ++a)
            element->AddAttribute("id" + std::to_string(a), std::to_string(round));
        for (int i = 0; i < 9; ++i)
            element->AppendChild(document.NewElement("c" + std::to_string(i)));
        element->RemoveChildAt(0);
        element->RemoveChildrenIf([](const Node& child) { return child.Name() != "c5"; });
        ASSERT_EQ(element->ChildCount(), 1u);
        elements.push_back(element);
    }
    Document other;
    EXPECT_TRUE(other.AppendChild(other.NewElement("image"))->Attributes().empty());
    for (int round = 0; round < 50; ++round) {
        const auto attributes = elements[round]->Attributes();
        ASSERT_EQ(attributes.size(), static_cast<std::size_t>(round % 5 + 1)) << round;
        for (std::size_t a = 0; a < attributes.size(); ++a) {
            EXPECT_EQ(attributes[a].name, "id" + std::to_string(a));
            EXPECT_EQ(attributes[a].value, std::to_string(round));
        }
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

TEST(NodeChildren, KeepOrderThroughGrowthAndRemoval)
{
    Document document;
    Node& parent = *document.AppendChild(document.NewElement("p"));
    EXPECT_EQ(parent.LastChild(), nullptr);
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "c" + std::to_string(i);
        Node* added = parent.AppendChild(document.NewElement(name));
        EXPECT_EQ(added->Parent(), &parent);
        EXPECT_EQ(parent.LastChild(), added);
        expected += (i ? "," : "") + name;
        ASSERT_EQ(ChildNames(parent), expected) << "after " << i + 1;
    }

    Node* first = parent.RemoveChildAt(0);
    EXPECT_EQ(first->Name(), "c0");
    EXPECT_EQ(first->Parent(), nullptr);
    Node* last = parent.RemoveChildAt(parent.ChildCount() - 1);
    EXPECT_EQ(last->Name(), "c39");
    parent.RemoveChildrenIf([](const Node& child) { return child.Name().size() == 2; }); // c1..c9
    EXPECT_EQ(ChildNames(parent).substr(0, 11), "c10,c11,c12");
    EXPECT_EQ(parent.ChildCount(), 29u); // c10..c38

    // Down to one child and none, then growing again.
    parent.RemoveChildrenIf([](const Node& child) { return child.Name() != "c20"; });
    EXPECT_EQ(ChildNames(parent), "c20");
    parent.AppendChild(document.NewElement("d"));
    parent.AppendChild(document.NewElement("e"));
    EXPECT_EQ(ChildNames(parent), "c20,d,e");
    parent.RemoveChildrenIf([](const Node&) { return true; });
    EXPECT_EQ(parent.ChildCount(), 0u);
    parent.AppendChild(document.NewText("again"));
    EXPECT_EQ(parent.ChildAt(0)->Value(), "again");
}

// What an undo needs: a removed subtree keeps its children and texts while it is out of
// the tree, and goes back at any position, the first and the last included.
TEST(NodeChildren, ARemovedSubtreeGoesBackAtAnyPosition)
{
    const auto document = xml::FastParse(
        "<provider><images><image><title>A</title></image><image><title>B</title></image>"
        "<image><title>C</title></image></images></provider>");
    ASSERT_NE(document, nullptr);
    Node& images = *document->DocumentElement()->ChildAt(0);
    const auto titles = [&] {
        std::string all;
        for (std::size_t i = 0; i < images.ChildCount(); ++i)
            all += images.ChildAt(i)->ChildAt(0)->ChildAt(0)->Value();
        return all;
    };
    struct Move {
        std::size_t from;
        std::size_t to;
        const char* after;
    };
    for (const Move& move : {Move{1, 0, "BAC"}, Move{0, 2, "ACB"}, Move{2, 1, "ABC"},
                             Move{0, 0, "ABC"}, Move{1, 2, "ACB"}}) {
        Node* removed = images.RemoveChildAt(move.from);
        EXPECT_EQ(removed->Parent(), nullptr);
        EXPECT_EQ(removed->OwnerDocument(), nullptr);
        EXPECT_EQ(images.ChildCount(), 2u);
        EXPECT_EQ(removed->ChildAt(0)->Name(), "title");
        images.InsertChild(move.to, removed);
        EXPECT_EQ(removed->Parent(), &images);
        EXPECT_EQ(titles(), move.after);
    }
    // A node out of the tree cannot reach its document's memory on its own, and says so;
    // its document can still change it, and it goes back changed.
    Node* removed = images.RemoveChildAt(0);
    Node* title = removed->ChildAt(0)->ChildAt(0);
    EXPECT_THROW(removed->ChildAt(0)->AppendChild(document->NewText("x")), std::logic_error);
    EXPECT_THROW(title->SetValue("x"), std::logic_error);
    document->SetValue(*title, "Z");
    document->AddAttribute(*removed, "id", "1");
    document->AppendChild(*removed, document->NewElement("loc"));
    images.AppendChild(removed);
    EXPECT_EQ(titles(), "CBZ");
    EXPECT_EQ(removed->ChildCount(), 2u);
    EXPECT_EQ(removed->Attributes()[0].value, "1");
}

TEST(NodeChildren, EditsAreCountedOnlyWhenAListChanges)
{
    Document document;
    Node& parent = *document.AppendChild(document.NewElement("p"));
    parent.AppendChild(document.NewElement("a"));
    Node* b = parent.AppendChild(document.NewElement("b"));
    auto before = document.Edits();
    parent.RemoveChildrenIf([](const Node&) { return false; });
    b->AppendChild(document.NewText("value"))->SetValue("other");
    EXPECT_NE(document.Edits(), before); // b's list changed
    before = document.Edits();
    b->ChildAt(0)->SetValue("third");
    b->AddAttribute("x", "1");
    EXPECT_EQ(document.Edits(), before);
    parent.RemoveChildrenIf([](const Node& child) { return child.Name() == "a"; });
    EXPECT_NE(document.Edits(), before);
}

// Every way a child list changes, in a long random sequence, against plain vectors: lists
// made by the reader at their exact size and lists made by appending, each passing through
// one child (kept in the node) and none and growing again. Many lists are edited at once,
// so that one list's edits showing in another's would be seen; run under AddressSanitizer
// this also catches a write past an array or into one given up.
TEST(NodeChildren, AgreeWithPlainListsThroughRandomEdits)
{
    // Elements of 0 to 11 children each, made by the reader.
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

    std::vector<Node*> parents;
    for (std::size_t i = 0; i < root->ChildCount(); ++i)
        parents.push_back(root->ChildAt(i));
    for (int i = 0; i < 12; ++i)
        parents.push_back(root->AppendChild(document->NewElement("p")));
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
                    parent.AppendChild(document->NewElement("c" + std::to_string(serial++))));
        } else if (action < 8) {
            const std::size_t at = random() % list.size();
            EXPECT_EQ(parent.RemoveChildAt(at), list[at]);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (action == 8) {
            const std::size_t at = random() % (list.size() + 1);
            Node* inserted = document->NewElement("i" + std::to_string(serial++));
            EXPECT_EQ(parent.InsertChild(at, inserted), inserted);
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), inserted);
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

// In a sanitizer build the arena marks what the tree has given up and the room after each
// allocation, so that the sanitizer sees the memory that ships as it sees the general
// allocator's: a text read through a view of it after the node took another, and a read
// past the end of a text, are both reported.
class ArenaChecks : public testing::Test {
protected:
    void SetUp() override
    {
        if (!NIMRA_ARENA_CHECKS)
            GTEST_SKIP() << "the arena marks memory only in AddressSanitizer builds";
    }
};

TEST_F(ArenaChecks, AReplacedTextIsReportedWhenReadAgain)
{
    EXPECT_DEATH(
        {
            Document document;
            Node* text = document.AppendChild(document.NewElement("p"))
                             ->AppendChild(document.NewText("the old value"));
            const std::string_view old = text->Value();
            text->SetValue("new");
            volatile char first = old[0];
            (void)first;
        },
        "use-after-poison");
}

TEST_F(ArenaChecks, AReadPastATextIsReported)
{
    EXPECT_DEATH(
        {
            Document document;
            const std::string_view name = document.NewElement("image")->Name();
            volatile char after = name.data()[name.size()];
            (void)after;
        },
        "use-after-poison");
}

TEST_F(ArenaChecks, AnArrayThatWasOutgrownIsReportedWhenRead)
{
    EXPECT_DEATH(
        {
            Document document;
            Node* element = document.AppendChild(document.NewElement("p"));
            element->AddAttribute("a", "1");
            const xml::Attribute* old = element->Attributes().data();
            for (int i = 0; i < 4; ++i) // past the first array's room
                element->AddAttribute("b" + std::to_string(i), "2");
            volatile std::size_t size = old->name.size();
            (void)size;
        },
        "use-after-poison");
}
