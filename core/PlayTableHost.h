// What a run asks of the play table it sits on (run -> dispatcher -> play table layer) when a round
// ends with a win. The play table layer implements it; a run whose grandparent does not is simply not
// shown a win menu or coin shower.
#pragma once

class PlayTableHost {
public:
    virtual ~PlayTableHost() = default;
    // Shows the table's menu of the given kind (3: the win menu).
    virtual void setJumpMenu(int menu) = 0;
    // Plays the coin shower for the amount won.
    virtual void playCoinFalls(int amount) = 0;
};
