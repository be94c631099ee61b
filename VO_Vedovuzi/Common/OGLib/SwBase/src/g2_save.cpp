// Save lists (see g2_save.h). No state of its own: the lists belong to the processes.
#include "g2_save.h"

#include <cstdlib>

#include "c_declar.h"
#include "g2_sig.h"

void g2v_save(void* record, SaveNode** cursor, SaveNode** head)
{
    // During a replay the record is still in its node, so saving it again only moves the cursor
    // on. Past the last node the cursor is null and g2pStep turns to the queue.
    if (*cursor) {
        *cursor = (*cursor)->next;
        return;
    }
    auto* node = static_cast<SaveNode*>(std::malloc(sizeof(SaveNode)));
    G2_CHECK_ALLOC(node);
    if (!node) {
        g2s_free(record);   // cannot be kept: dropped like an unhandled signal
        return;
    }
    node->next = nullptr;
    node->record = record;
    if (!*head) {
        *head = node;
        return;
    }
    SaveNode* tail = *head;
    while (tail->next) tail = tail->next;
    // Appending at the tail keeps arrival order for the replay, which starts at the head.
    tail->next = node;
}

// Frees only the node; the record stays with the caller, since g2pStep may have to keep it. The
// cursor moves to the node's successor.
void g2v_remove(SaveNode** cursor, SaveNode** head)
{
    SaveNode* node = *cursor;
    if (!node) return;
    if (node == *head) {
        *head = node->next;
        std::free(node);
        *cursor = *head;
        return;
    }
    SaveNode* before = *head;
    while (before && before->next != node) before = before->next;
    if (!before) {
        char code[8];
        formatErrorCode(code, sizeof code, 10);
        bspErrorReport(REPORT_SDL, code, __FILE__, __LINE__, "ERROR 0x%lx", 10ul);
        return;
    }
    before->next = node->next;
    std::free(node);
    *cursor = before->next;
}

// A cursor into this list dangles afterwards, so g2pDiscardSaveList clears it.
void g2v_free(SaveNode** head)
{
    SaveNode* node = *head;
    while (node) {
        SaveNode* next = node->next;
        g2s_free(node->record);
        std::free(node);
        node = next;
    }
    *head = nullptr;
}
