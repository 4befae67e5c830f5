// Query nodes: constructors, release, run evaluation and the record cursor.
#include "components/store/QardoNodeTable.h"

#include "components/store/QardoDb.h"
#include "components/store/QardoStatus.h"

#include <algorithm>

using namespace qardo;

namespace {

// g_depth counts nested evaluations and is reset by QardoFirstRun and QardoNextRun. Past 65535
// levels, Evaluate answers QARDO_E_TOO_DEEP. It is a global, shared by every node.
constexpr uint32_t kDepthLimit = 65535;
uint32_t g_depth = 0;

bool HasRun(const QardoQueryNode* n) {
    // A node has no run only when both ends are kQardoNoRecord.
    return !(n->from == kQardoNoRecord && n->to == kQardoNoRecord);
}

void ClearRun(QardoQueryNode* n) {
    n->from = n->to = kQardoNoRecord;
}

QardoQueryNode* NewMemoryNode(uint8_t kind, QardoTable* table, void* state) {
    QardoQueryNode* n = TakeNode(state);
    if (!n)
        return nullptr;
    // The in-memory id has a nonzero block part, so QardoFreeNode treats the slot as in use.
    n->id = kQardoNodeInMemory;
    n->kind = kind;
    n->table = table;
    return n;
}

uint32_t TableRecords(const QardoQueryNode* n, void* state) {
    return n->table ? QardoGetRecordCount(n->table, state) : 0;
}

int16_t First(QardoQueryNode* n, uint32_t m, void* state);
int16_t Next(QardoQueryNode* n, uint32_t m, void* state);

// Advances an operand: false when it has no further run (its run is cleared then).
int16_t Advance(QardoQueryNode* op, uint32_t m, void* state) {
    int16_t rc = Next(op, m, state);
    if (rc)
        ClearRun(op);
    // END becomes 0 with the run cleared, so combiners test HasRun for exhaustion; any other error
    // is passed up.
    return rc == QARDO_E_END ? 0 : rc;
}

int16_t Begin(QardoQueryNode* op, uint32_t m, void* state) {
    int16_t rc = First(op, m, state);
    if (rc)
        ClearRun(op);
    return rc == QARDO_E_END ? 0 : rc;
}

uint32_t Below(uint32_t m) {
    // No minimum counts as 0, so comparisons against it never skip a run.
    return m == kQardoNoRecord ? 0 : m;
}

int16_t CombineAnd(QardoQueryNode* n, uint32_t m, void* state) {
    QardoQueryNode *l = n->left, *r = n->right;
    for (;;) {
        if (!HasRun(l) || !HasRun(r))
            return QARDO_E_END;
        int16_t rc = 0;
        // The operand whose run ends before the other's start, or below the minimum, moves on. It
        // is given the other's start as its minimum, so a list can skip pages.
        if (r->to < l->from || r->to < Below(m))
            rc = Advance(r, std::max(l->from, Below(m)), state);
        else if (l->to < r->from || l->to < Below(m))
            rc = Advance(l, std::max(r->from, Below(m)), state);
        else {
            // Overlap found: example l [3,9] and r [5,20] give [5,9]. Both operands keep their
            // runs for the next call.
            n->from = std::max(l->from, r->from);
            n->to = std::min(l->to, r->to);
            return 0;
        }
        if (rc)
            return rc;
    }
}

// Merges the operands' runs that overlap or touch into one run; the runs taken are consumed.
int16_t CombineOr(QardoQueryNode* n, uint32_t m, void* state) {
    QardoQueryNode *l = n->left, *r = n->right;
    if (!HasRun(l) && !HasRun(r))
        return QARDO_E_END;
    // The merged run starts at the earlier of the two runs.
    QardoQueryNode* start = !HasRun(r) || (HasRun(l) && l->from <= r->from) ? l : r;
    uint64_t from = start->from, to = start->to;
    for (bool merged = true; merged;) {
        merged = false;
        for (QardoQueryNode* op : {l, r}) {
            // Runs overlapping or touching the merged end are absorbed; 64-bit ends keep to + 1
            // from wrapping. Example: l [1,4],[8,10] and r [5,7] merge into [1,10].
            if (HasRun(op) && op->from <= to + 1) {
                to = std::max<uint64_t>(to, op->to);
                if (int16_t rc = Advance(op, m, state))
                    return rc;
                merged = true;
            }
        }
    }
    n->from = uint32_t(from);
    n->to = uint32_t(to);
    return 0;
}

// The gap of the operand that starts after `from`: [from, next start - 1] or to the table's end.
int16_t NotFrom(QardoQueryNode* n, uint64_t from, void* state) {
    uint32_t count = TableRecords(n, state);
    QardoQueryNode* op = n->left;
    if (from >= count)
        return QARDO_E_END;
    // The gap ends just before the operand's next run, or at the last record. Example: count 10
    // with operand runs [0,2],[5,6] gives [3,4], then [7,9], then END.
    uint64_t to = HasRun(op) ? uint64_t(op->from) - 1 : count - 1;
    n->from = uint32_t(from);
    n->to = uint32_t(std::min<uint64_t>(to, count - 1));
    return 0;
}

int16_t FirstNot(QardoQueryNode* n, void* state) {
    QardoQueryNode* op = n->left;
    // When the operand covers record 0, the first gap starts after its first run.
    if (HasRun(op) && op->from == 0) {
        uint64_t from = uint64_t(op->to) + 1;
        if (int16_t rc = Advance(op, kQardoNoRecord, state))
            return rc;
        return NotFrom(n, from, state);
    }
    return NotFrom(n, 0, state);
}

int16_t NextNot(QardoQueryNode* n, void* state) {
    QardoQueryNode* op = n->left;
    if (!HasRun(op))
        return QARDO_E_END;
    uint64_t from = uint64_t(op->to) + 1;
    if (int16_t rc = Advance(op, kQardoNoRecord, state))
        return rc;
    return NotFrom(n, from, state);
}

// The next run of a set node's records: consecutive records join one run.
int16_t SetRun(QardoQueryNode* n, bool first) {
    QardoRecordArray* set = n->set;
    if (!set)
        return QARDO_E_MEMORY;
    if (first)
        set->position = 0;
    if (set->position >= set->count)
        return QARDO_E_END;
    const QardoRecordArray::Element* e = set->data;
    uint32_t p = set->position;
    // Consecutive records join one run. Example: 4,5,6,9 gives [4,6], then [9,9]. The position is
    // left at the next unused index.
    n->from = n->to = e[p++].record;
    while (p < set->count && e[p].record == n->to + 1)
        n->to = e[p++].record;
    set->position = p;
    return 0;
}

int16_t Evaluate(QardoQueryNode* n, uint32_t m, bool first, void* state) {
    if (!n)
        return QARDO_E_MEMORY;
    // Checked on every evaluation step so a long query can be cancelled.
    if (QardoCheckCancel(nullptr, nullptr, nullptr) != 0)
        return QARDO_E_CANCELLED;
    if (g_depth > kDepthLimit)
        return QARDO_E_TOO_DEEP;
    switch (n->kind) {
    case QARDO_NODE_LIST:
        if (n->header)
            return first ? ListFirstRun(n, m, state) : ListNextRun(n, m, state);
        // A list node without a header refers to its left operand and copies that operand's run.
        if (!n->left)
            return QARDO_E_MEMORY;
        {
            ++g_depth;
            int16_t rc = first ? First(n->left, m, state) : Next(n->left, m, state);
            --g_depth;
            if (rc == 0) {
                n->from = n->left->from;
                n->to = n->left->to;
            }
            return rc;
        }
    case QARDO_NODE_SINGLE:
        if (!first)
            return QARDO_E_END;
        // A single node has exactly one run, on the first call.
        n->from = n->to = n->current;
        return 0;
    case QARDO_NODE_ALL:
        // The count is fixed when the node is made.
        if (!first || n->count == 0)
            return QARDO_E_END;
        n->from = 0;
        n->to = n->count - 1;
        return 0;
    case QARDO_NODE_EMPTY:
        return QARDO_E_END;
    case QARDO_NODE_SET:
        return SetRun(n, first);
    case QARDO_NODE_AND:
    case QARDO_NODE_OR:
    case QARDO_NODE_NOT:
        break;
    // Kinds 3 and 4 are answered as a query error rather than a memory error.
    case 3:
    case 4:
        return QARDO_E_QUERY;
    default:
        return QARDO_E_MEMORY;
    }
    if (!n->left || (n->kind != QARDO_NODE_NOT && !n->right))
        return QARDO_E_MEMORY;
    ++g_depth;
    int16_t rc = 0;
    if (first) {
        // NOT evaluates its operand with no minimum, because skipping operand runs would produce
        // wrong gaps.
        rc = Begin(n->left, n->kind == QARDO_NODE_NOT ? kQardoNoRecord : m, state);
        if (!rc && n->kind != QARDO_NODE_NOT)
            rc = Begin(n->right, m, state);
    } else if (n->kind == QARDO_NODE_AND && HasRun(n->left) && HasRun(n->right)) {
        // The operand whose run ends first moves on (both when they end together).
        uint32_t lt = n->left->to, rt = n->right->to;
        if (lt <= rt)
            rc = Advance(n->left, m, state);
        if (!rc && rt <= lt)
            rc = Advance(n->right, m, state);
    }
    if (!rc) {
        switch (n->kind) {
        case QARDO_NODE_AND:
            rc = CombineAnd(n, m, state);
            break;
        case QARDO_NODE_OR:
            rc = CombineOr(n, m, state);
            break;
        default:
            rc = first ? FirstNot(n, state) : NextNot(n, state);
            break;
        }
    }
    --g_depth;
    return rc;
}

int16_t First(QardoQueryNode* n, uint32_t m, void* state) {
    int16_t rc = Evaluate(n, m, true, state);
    // A failed step clears the run so HasRun reports exhaustion to parents and the cursor.
    if (rc && n)
        ClearRun(n);
    return rc;
}

int16_t Next(QardoQueryNode* n, uint32_t m, void* state) {
    int16_t rc = Evaluate(n, m, false, state);
    if (rc && n)
        ClearRun(n);
    return rc;
}

uint32_t CursorFail(void* state, int16_t code) {
    SetLastError(state, code);
    return kQardoNoRecord;
}

int16_t Report(QardoQueryNode* n, int16_t rc, uint32_t* from, uint32_t* to) {
    // Success without a run is reported as END. On failure both outputs are set to kQardoNoRecord.
    if (rc == 0 && !HasRun(n))
        rc = QARDO_E_END;
    if (from)
        *from = rc ? kQardoNoRecord : n->from;
    if (to)
        *to = rc ? kQardoNoRecord : n->to;
    return rc;
}

} // namespace

QardoQueryNode* QardoNewSingleNode(uint32_t record, QardoTable* table, void* state) {
    QardoQueryNode* n = NewMemoryNode(QARDO_NODE_SINGLE, table, state);
    if (n) {
        n->count = 1;
        n->current = record;
    }
    return n;
}

QardoQueryNode* QardoNewSetNode(const uint32_t* records, uint32_t count, QardoTable* table,
                                void* state) {
    // The array is made before the slot so a memory failure leaves QARDO_E_MEMORY. The records are
    // copied as given, with sort value 0.
    QardoRecordArray* set = QardoNewRecordArray(count);
    if (!set) {
        SetLastError(state, QARDO_E_MEMORY);
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i)
        set->data[i] = {records[i], 0};
    QardoQueryNode* n = NewMemoryNode(QARDO_NODE_SET, table, state);
    if (!n) {
        // No free slot: the array is freed and TakeNode's error stays in the last error.
        QardoFreeRecordArray(set);
        return nullptr;
    }
    n->count = count;
    n->set = set;
    return n;
}

QardoQueryNode* QardoNewAllNode(QardoTable* table, void* state) {
    QardoQueryNode* n = NewMemoryNode(QARDO_NODE_ALL, table, state);
    // Records added to the table later are not counted.
    if (n)
        n->count = TableRecords(n, state);
    return n;
}

QardoQueryNode* QardoNewEmptyNode(QardoTable* table, void* state) {
    return NewMemoryNode(QARDO_NODE_EMPTY, table, state);
}

QardoQueryNode* QardoNewOperatorNode(QardoQueryNode* left, QardoQueryNode* right, uint8_t kind,
                                     uint8_t ownsOperands, void* state) {
    if (!left) {
        SetLastError(state, QARDO_E_MEMORY);
        return nullptr;
    }
    // The node takes its table from left. Right may be null, which Evaluate accepts only for NOT.
    QardoQueryNode* n = NewMemoryNode(kind, left->table, state);
    if (n) {
        n->left = left;
        n->right = right;
        n->ownsOperands = ownsOperands;
    }
    return n;
}

void QardoFreeNode(QardoQueryNode* node, void* state) {
    if (!node) {
        SetLastError(state, QARDO_E_NULL);
        return;
    }
    // A free slot has id 0, so freeing a node twice does nothing the second time.
    if (BlockOfId(node->id) == 0)
        return; // not in use
    if (node->array) {
        QardoFreeRecordArray(node->array);
        node->array = nullptr;
    }
    if (node->set) {
        QardoFreeRecordArray(node->set);
        node->set = nullptr;
    }
    // A list node closes its pages and header; only nodes without a header free owned operands,
    // recursively.
    if (node->header) {
        CloseList(node, state);
    } else if (node->ownsOperands) {
        if (node->left)
            QardoFreeNode(node->left, state);
        if (node->right)
            QardoFreeNode(node->right, state);
    }
    GiveBackNode(node, state);
}

int16_t QardoFirstRun(QardoQueryNode* node, uint32_t* from, uint32_t* to, uint32_t minimum,
                      void* state) {
    // Each public call starts a new depth count.
    g_depth = 0;
    if (!node)
        return Report(node, QARDO_E_MEMORY, from, to);
    return Report(node, First(node, minimum, state), from, to);
}

int16_t QardoNextRun(QardoQueryNode* node, uint32_t* from, uint32_t* to, uint32_t minimum,
                     void* state) {
    g_depth = 0;
    if (!node)
        return Report(node, QARDO_E_MEMORY, from, to);
    return Report(node, Next(node, minimum, state), from, to);
}

uint32_t QardoCountRecords(QardoQueryNode* node, void* state) {
    if (!node) {
        SetLastError(state, QARDO_E_NULL);
        return 0;
    }
    switch (node->kind) {
    case QARDO_NODE_LIST:
        // A list keeps its record count, so no pages are read.
        if (node->header)
            return node->count;
        return node->left ? QardoCountRecords(node->left, state) : 0;
    case QARDO_NODE_SINGLE:
    case QARDO_NODE_ALL:
    case QARDO_NODE_EMPTY:
    case QARDO_NODE_SET:
        return node->count;
    default:
        break;
    }
    uint32_t total = 0, from = 0, to = 0;
    // Operators are counted by walking every run, which leaves the node's run and cursor at the
    // end.
    for (int16_t rc = QardoFirstRun(node, &from, &to, kQardoNoRecord, state); rc == 0;
         rc = QardoNextRun(node, &from, &to, kQardoNoRecord, state))
        total += to - from + 1;
    return total;
}

uint32_t QardoFirstRecord(QardoQueryNode* node, void* state) {
    if (!node)
        return CursorFail(state, QARDO_E_NULL);
    // A single node returns its record without touching any state.
    if (node->kind == QARDO_NODE_SINGLE)
        return node->current;
    if (node->array) {
        // A sorted node walks its array from the start.
        node->array->position = 0;
        return QardoArrayNext(node->array);
    }
    uint32_t from = 0;
    int16_t rc = QardoFirstRun(node, &from, nullptr, kQardoNoRecord, state);
    if (rc)
        return CursorFail(state, rc);
    // current tracks the record within the current run that the cursor has reached.
    node->current = from;
    return from;
}

uint32_t QardoNextRecord(QardoQueryNode* node, void* state) {
    if (!node)
        return CursorFail(state, QARDO_E_NULL);
    if (node->kind == QARDO_NODE_SINGLE)
        return CursorFail(state, QARDO_E_END);
    if (node->array) {
        uint32_t r = QardoArrayNext(node->array);
        return r == kQardoNoRecord ? CursorFail(state, QARDO_E_END) : r;
    }
    if (!HasRun(node))
        return CursorFail(state, QARDO_E_END);
    // Inside a run the cursor steps by one. Example: run [4,6] gives 5 and 6, then the next run's
    // start.
    if (node->current != kQardoNoRecord && node->current >= node->from && node->current < node->to)
        return ++node->current;
    uint32_t from = 0;
    int16_t rc = QardoNextRun(node, &from, nullptr, kQardoNoRecord, state);
    if (rc)
        return CursorFail(state, rc);
    node->current = from;
    return from;
}

uint32_t QardoPrevRecord(QardoQueryNode* node, void* state) {
    if (!node)
        return CursorFail(state, QARDO_E_NULL);
    if (node->kind == QARDO_NODE_SINGLE)
        return CursorFail(state, QARDO_E_END);
    if (node->array) {
        uint32_t r = QardoArrayPrev(node->array);
        return r == kQardoNoRecord ? CursorFail(state, QARDO_E_END) : r;
    }
    // Only moves back within the current run.
    if (!HasRun(node) || node->current == kQardoNoRecord || node->current <= node->from)
        return CursorFail(state, QARDO_E_QUERY); // the cursor does not step back a run
    return --node->current;
}

uint32_t QardoRecordAt(QardoQueryNode* node, uint32_t position, void* state) {
    if (!node)
        return CursorFail(state, QARDO_E_NULL);
    if (node->kind == QARDO_NODE_SINGLE)
        return position == 0 ? node->current : CursorFail(state, QARDO_E_END);
    if (node->array) {
        uint32_t r = QardoArrayAt(node->array, position);
        return r == kQardoNoRecord ? CursorFail(state, QARDO_E_END) : r;
    }
    uint32_t from = 0, to = 0, passed = 0;
    // Each call walks the runs from the first. Example: runs [2,4],[10,12] at position 4 skip 3
    // records, then give 10 + 1 = 11.
    for (int16_t rc = QardoFirstRun(node, &from, &to, kQardoNoRecord, state);;
         rc = QardoNextRun(node, &from, &to, kQardoNoRecord, state)) {
        if (rc)
            return CursorFail(state, rc);
        uint32_t length = to - from + 1;
        if (position - passed < length) {
            node->current = from + (position - passed);
            return node->current;
        }
        passed += length;
    }
}
