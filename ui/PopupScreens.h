// What the pop-up dialog's follow-up actions ask of the screen it sits on. The screens above ui/ (the
// logo, the match list) implement these, so the dialog knows no screen by name.
#pragma once

// The logo screen's version offer: run the update (forced or not), then go on to the notice.
class UpdateOfferScreen {
public:
    virtual ~UpdateOfferScreen() = default;
    virtual void initLogodownload(bool force) = 0;
    virtual void initShowNoticeInfo() = 0;
};

// The match list: join the match the dialog asked about.
class MatchJoinScreen {
public:
    virtual ~MatchJoinScreen() = default;
    virtual void joinMatch() = 0;
};
