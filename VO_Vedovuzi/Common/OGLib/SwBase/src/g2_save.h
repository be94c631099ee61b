// Save lists of the SDL run-time: signals that a state does not consume yet stay on the
// process's save list, in arrival order, and are offered again (oldest first) after every executed
// transition. Head and replay cursor live in the process's instance record; only the process's
// own thread touches them.
#pragma once

struct SaveNode {
    SaveNode* next;   // none at the end
    void* record;     // the saved signal record (owned by the list until consumed)
};

// Saves `record`: when the cursor is set (the record is being replayed and is saved again) the
// cursor moves on and the record stays where it is; otherwise a node is appended at the tail.
void g2v_save(void* record, SaveNode** cursor, SaveNode** head);
// Unlinks and frees the cursor's node (not its record); the cursor moves to the node after it.
void g2v_remove(SaveNode** cursor, SaveNode** head);
// Frees every node and the record it holds, and clears the head.
void g2v_free(SaveNode** head);
