// One pool round on the device, from the press that sends it to the service's verdict, and the
// double-up guesses of its win. The device decides the lamps; the service charges the tickets, prices
// the lamps and holds the eggs, so nothing here pays: the figures in the answers are set as they are.
// One start or guess is on the wire at a time (the NetStatus).
//
// A round cut short by a kill leaves nothing to settle here: the save file keeps no open pool round,
// the next table opens idle with its stakes cleared and no pending win, and the pool init answer sets
// tickets, eggs and pool to the service's figures, which already hold the round if it was taken.
//
// Owned by the play table, which shows what each verdict means; sends through the table's TableSync.
#pragma once

#include "app/GameTypes.h"
#include "online/TableAnswers.h"

class TableSync;

enum _NETSTATUS : int {
    NETSTATUS_IDLE = 0,
    NETSTATUS_SENT = 1,
};

class PoolRound {
public:
    explicit PoolRound(TableSync& sync) : sync_(sync) {}

    // What the service's answer (or its absence) made of a sent round.
    enum class Verdict {
        Runs,              // accepted: the lamps run the outcome sent
        NotEnoughTickets,  // refused, nothing charged
        NotEnoughPool,     // refused, nothing charged
        Closed,            // pool mode is closed (the answer's text says why)
        NotAnswered,       // no usable answer reached the table: the player must learn it did not run
        Dropped,           // the answer was not for this table; nothing to show
        Unclear,           // an answer that neither accepts nor refuses: as a failed request
    };

    _NETSTATUS netStatus() const { return netStatus_; }
    void setNetStatus(_NETSTATUS status) { netStatus_ = status; }
    // The outcome of the last round sent.
    const RoundResult& outcome() const { return outcome_; }

    // A start press: charges the stakes on the device, decides the round and sends it. False when a
    // start or guess is on the wire or the stakes were refused.
    bool start();
    // Sends an outcome already decided; the stakes must be charged.
    void send(const RoundResult& outcome);
    // The answer to the round sent: its figures set, the table given back unless the round runs.
    Verdict settle(const TableAnswers::PoolStart& answer);
    // No answer for the round sent.
    Verdict fail(bool reachedTable);

    // Sends the guess of the pending win; the caller has checked that a win is pending.
    bool guess(_BETSIZE size);
    // The guess's answer; one without a body (or none at all) changes nothing but the NetStatus.
    void settleGuess(const TableAnswers::PoolGuess& answer);

private:
    TableSync& sync_;
    RoundResult outcome_{RUNTYPE_NONE_0, {}};
    _BETSIZE guess_ = BETSIZE_BIG;  // the guess on the wire, for the history
    _NETSTATUS netStatus_ = NETSTATUS_IDLE;
};
