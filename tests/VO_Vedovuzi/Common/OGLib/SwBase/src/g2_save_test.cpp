/*
 * Exercises the list of saved signal records through a head pointer and a cursor: records are
 * saved in order, the cursor goes back to the head for a replay, and the record under it is
 * unlinked. Unlinking does not free the record, so the test does.
 */
#include <gtest/gtest.h>

#include "exec_fixture.h"
#include "g2_save.h"
#include "g2_sig.h"

namespace {

TEST(G2Save, ConsumingTheMiddleRecordDuringReplay)
{
    SaveNode* head = nullptr;
    SaveNode* cursor = nullptr;
    void* r1 = g2s_alloc(10);
    void* r2 = g2s_alloc(10);
    void* r3 = g2s_alloc(10);
    g2v_save(r1, &cursor, &head);
    g2v_save(r2, &cursor, &head);
    g2v_save(r3, &cursor, &head);
    cursor = head;                     // replay starts
    g2v_save(r1, &cursor, &head);      // R1 saved again: the cursor moves on
    ASSERT_EQ(cursor->record, r2);
    g2v_remove(&cursor, &head);        // R2 consumed
    g2s_free(r2);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->record, r3);
    EXPECT_EQ(head->record, r1);
    EXPECT_EQ(head->next->record, r3);
    EXPECT_EQ(head->next->next, nullptr);
    g2v_free(&head);
    EXPECT_EQ(head, nullptr);
}

TEST(G2Save, RemovingANodeThatIsNotOnTheListReportsCode10)
{
    ReportRecorder reports;
    SaveNode* head = nullptr;
    SaveNode* cursor = nullptr;
    g2v_save(g2s_alloc(10), &cursor, &head);
    // Never linked, so g2v_remove must find no match, report F00A (10 in hex) and leave the cursor
    // where it was.
    SaveNode stranger{nullptr, nullptr};
    SaveNode* strangerCursor = &stranger;
    g2v_remove(&strangerCursor, &head);
    EXPECT_EQ(reports.countCode("F00A"), 1u);
    EXPECT_EQ(strangerCursor, &stranger);
    ASSERT_NE(head, nullptr);
    g2v_free(&head);
}

}  // namespace
