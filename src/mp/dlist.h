// The doubly linked lists of the server's records (ban entries, units and
// their members): every node has prev and next, every list first and last.
#pragma once

// Appends node after last.
template <typename Node> void dlist_Append(Node*& first, Node*& last, Node* node)
{
    node->prev = last;
    node->next = nullptr;
    if (last)
        last->next = node;
    else
        first = node;
    last = node;
}

// Unlinks node; its own links stay as they were.
template <typename Node> void dlist_Unlink(Node*& first, Node*& last, Node* node)
{
    if (node->prev)
        node->prev->next = node->next;
    else
        first = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        last = node->prev;
}
