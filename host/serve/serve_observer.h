/*
** What the live host tells its plug-ins (the evening's recorder, the status
** page). Everything reaches them on the host thread, in the order it
** happens, so a plug-in needs no lock of its own to follow the board; one
** that serves other threads copies what it needs in changed().
**
** A plug-in is registered before the host opens its lines and outlives it.
*/
#ifndef WGSERVER_SERVE_OBSERVER_H
#define WGSERVER_SERVE_OBSERVER_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/host_runtime.h"
#include "status_page/board_snapshot.h"

namespace wgs {

/* What the host did to the board for its callers: each is one call into
** the runtime, told just before it is made, the clock already at `at`. */
enum class board_action_kind {
    clock,     /* the clock moves to `at`, running what falls due */
    connect,   /* a call took the line `channel` from `address` */
    busy,      /* a call to the listener `address` found no free line */
    logon,     /* `user` logs on at `channel` (his password was right) */
    logoff,    /* `user` said bye at `channel` */
    lost,      /* the connection at `channel` dropped, `why` */
    daily,     /* the daily call, made at once (a simulated run's last) */
    shutdown,  /* the host goes down */
    /* the sysop's doing, which the module sees */
    account,         /* `account` was added or changed in the store; its next log-on counts it */
    account_removed, /* the account `user` is no more */
    lift,            /* the delay of `user` was lifted (told once it is done) */
};

struct board_action {
    board_action_kind kind;
    clock_seconds at;
    int channel = -1;
    std::string user;
    std::string address;
    std::string why;
    std::optional<account_setup> account;
};

/* The board as the host set it up, before any module was loaded. */
struct board_start {
    board_start(board_setup s, std::vector<std::string> m, std::optional<int> page = std::nullopt,
                status::day_counts so_far = {})
        : setup(std::move(s)), modules(std::move(m)), page_socket(page), day_so_far(so_far) {}
    board_setup setup;               /* accounts without passwords */
    std::vector<std::string> modules;/* loaded in this order */
    std::optional<int> page_socket;  /* passed by the service manager for the [http] address */
    status::day_counts day_so_far;   /* the counts of today kept from before this start */
};

class serve_observer {
public:
    virtual ~serve_observer() = default;
    /* Once, before the load. */
    virtual void started(const board_start&) {}
    /* Every transcript event, as it is written. */
    virtual void event(const wgs::event&) {}
    virtual void action(const board_action&) {}
    /* After each action has been carried out and after each clock move:
    ** the board (host_board_view) is as it now stands. */
    virtual void changed() {}
};

/* The registered plug-ins, told in the order they were registered. */
class serve_observers {
public:
    void add(serve_observer& o) { list_.push_back(&o); }
    void started(const board_start& s) const {
        for (auto* o : list_) o->started(s);
    }
    void event(const wgs::event& e) const {
        for (auto* o : list_) o->event(e);
    }
    void action(const board_action& a) const {
        for (auto* o : list_) o->action(a);
    }
    void changed() const {
        for (auto* o : list_) o->changed();
    }

private:
    std::vector<serve_observer*> list_;
};

}  // namespace wgs

#endif
