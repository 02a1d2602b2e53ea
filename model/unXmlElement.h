#pragma once

// Walking and pruning a project document's elements, shared by the
// well-formedness check and the binding.

#include <pugixml.hpp>

#include <string>

// The first child element of AParent called AName, and the next sibling element of
// ANode with its own name. Processing instructions carry names too, so pugixml's
// child() and next_sibling() would take <?Pins x?> for a Pins element.
pugi::xml_node FirstChildElement(pugi::xml_node AParent, const char *AName);
pugi::xml_node NextSiblingElement(pugi::xml_node ANode, const char *AName);
// The node after ANode in document order (its first child, else the next sibling of it or of
// its nearest ancestor that has one), without recursion; a null node after the last.
inline pugi::xml_node NextInDocumentOrder(pugi::xml_node ANode)
{
    if (ANode.first_child())
        return ANode.first_child();
    while (ANode && !ANode.next_sibling())
        ANode = ANode.parent();
    return ANode ? ANode.next_sibling() : pugi::xml_node();
}

// Removes ANode with everything below it without recursion, so that a deeply
// nested unknown element cannot exhaust the stack (pugixml's own removal recurses).
void RemoveElementTree(pugi::xml_node ANode);

// "Project/VoiceCommands/VoiceCommand[2]/VoiceIndex": the element's path with
// a 1-based position where siblings share its name. Used in error messages.
std::string XmlElementPath(pugi::xml_node ANode);
