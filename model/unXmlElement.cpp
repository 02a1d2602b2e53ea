#include "model/unXmlElement.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {
// Whether ANode's subtree is deeper than ALimit levels, found without recursion.
bool DeeperThan(pugi::xml_node ANode, int ALimit)
{
    int depth = 0;
    pugi::xml_node n = ANode;
    while (true) {
        if (pugi::xml_node child = n.first_child()) {
            n = child;
            if (++depth > ALimit)
                return true;
            continue;
        }
        while (n != ANode && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (n == ANode)
            return false;
        n = n.next_sibling();
    }
}
} // namespace

void RemoveElementTree(pugi::xml_node ANode)
{
    pugi::xml_node parent = ANode.parent();
    if (!parent)
        return;
    // pugixml removes a subtree recursively; that is safe for the shallow trees
    // of a project document and only a hand-made or hostile one needs the walk below.
    constexpr int cSafeDepth = 256;
    if (!DeeperThan(ANode, cSafeDepth)) {
        parent.remove_child(ANode);
        return;
    }
    // Lift every grandchild up to ANode's level, so that each child is removed
    // without children of its own; each node is lifted once.
    for (pugi::xml_node child = ANode.first_child(); child;) {
        if (pugi::xml_node grandchild = child.first_child()) {
            if (ANode.insert_move_after(grandchild, child))
                continue;
        }
        pugi::xml_node next = child.next_sibling();
        ANode.remove_child(child);
        child = next;
    }
    parent.remove_child(ANode);
}

namespace {
// Element names are short: compared in place, which a load does some ten thousand times,
// rather than through a library call each.
inline bool SameName(const char *ALeft, const char *ARight)
{
    while (*ALeft && *ALeft == *ARight) {
        ++ALeft;
        ++ARight;
    }
    return *ALeft == *ARight;
}
} // namespace

pugi::xml_node FirstChildElement(pugi::xml_node AParent, const char *AName)
{
    for (pugi::xml_node c = AParent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && SameName(c.name(), AName))
            return c;
    return {};
}

pugi::xml_node NextSiblingElement(pugi::xml_node ANode, const char *AName)
{
    for (pugi::xml_node c = ANode.next_sibling(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && SameName(c.name(), AName))
            return c;
    return {};
}

std::string XmlElementPath(pugi::xml_node ANode)
{
    std::vector<std::string> parts;
    for (pugi::xml_node n = ANode; n && n.type() == pugi::node_element; n = n.parent()) {
        std::string part = n.name();
        int position = 1;
        bool shared = false;
        for (pugi::xml_node s = n.previous_sibling(); s; s = s.previous_sibling())
            if (s.type() == pugi::node_element && std::strcmp(s.name(), n.name()) == 0) {
                ++position;
                shared = true;
            }
        if (!shared && NextSiblingElement(n, n.name()))
            shared = true;
        if (shared)
            part += "[" + std::to_string(position) + "]";
        parts.push_back(std::move(part));
    }
    std::string path;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!path.empty())
            path += '/';
        path += *it;
    }
    return path;
}
