/* Starts a program and prints, in seconds, the time from just before it is started to
 * the moment its first top-level window is visible: mapped by the X server and drawn
 * into for the first time (the first damage the DAMAGE extension reports on it after
 * the map). Then the time of the map alone, on the same line. The program is then
 * ended. Measured from outside, so that any program can be timed
 * the same way, whether it was built with this project or not.
 *
 *   window_watch TIMEOUT_SECONDS PROGRAM [ARGS...]
 *
 * Exit status: 0 measured; 1 the program ended or timed out before a window appeared;
 * 2 usage or no display. */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

extern char** environ;

static double Now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

/* The process id a window names in _NET_WM_PID; -1 when it names none. */
static long WindowPid(xcb_connection_t* c, xcb_window_t w, xcb_atom_t pidAtom) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), NULL);
    long pid = -1;
    if (r && r->format == 32 && xcb_get_property_value_length(r) >= 4) pid = *(uint32_t*)xcb_get_property_value(r);
    free(r);
    return pid;
}

static void End(pid_t pid) {
    int status;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s TIMEOUT_SECONDS PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    double timeout = atof(argv[1]);
    int screenNo = 0;
    xcb_connection_t* c = xcb_connect(NULL, &screenNo);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "window_watch: cannot open the display\n");
        return 2;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNo; ++i) xcb_screen_next(&it);
    xcb_window_t root = it.data->root;
    xcb_atom_t pidAtom = Atom(c, "_NET_WM_PID");
    const xcb_query_extension_reply_t* damageExt = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damageExt || !damageExt->present) {
        fprintf(stderr, "window_watch: the display has no DAMAGE extension\n");
        return 2;
    }
    free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), NULL));
    const uint8_t damageNotify = damageExt->first_event + XCB_DAMAGE_NOTIFY;
    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_void_cookie_t ck = xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_generic_error_t* err = xcb_request_check(c, ck);
    if (err) {
        fprintf(stderr, "window_watch: cannot watch the root window (a window manager?)\n");
        return 2;
    }

    pid_t pid;
    double start = Now();
    if (posix_spawn(&pid, argv[2], NULL, NULL, argv + 2, environ) != 0) {
        fprintf(stderr, "window_watch: cannot start %s: %s\n", argv[2], strerror(errno));
        return 2;
    }
    int fd = xcb_get_file_descriptor(c);
    xcb_window_t shown = XCB_WINDOW_NONE;
    double mappedAt = 0;
    for (;;) {
        xcb_generic_event_t* ev;
        while ((ev = xcb_poll_for_event(c)) != NULL) {
            uint8_t type = ev->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                /* Watched from its creation: the program may draw into it as soon as it
                   is mapped, before a request made at the map would reach the server. */
                xcb_create_notify_event_t* cr = (xcb_create_notify_event_t*)ev;
                if (!cr->override_redirect)
                    xcb_damage_create(c, xcb_generate_id(c), cr->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(c);
            } else if (type == XCB_MAP_NOTIFY && shown == XCB_WINDOW_NONE) {
                double at = Now();
                xcb_map_notify_event_t* m = (xcb_map_notify_event_t*)ev;
                long owner = m->override_redirect ? -2 : WindowPid(c, m->window, pidAtom);
                /* A window of the started program; one that names no process counts too,
                   since nothing else runs on the benchmark's display. */
                if (owner == pid || owner == -1) {
                    shown = m->window;
                    mappedAt = at;
                }
            } else if (type == damageNotify && shown != XCB_WINDOW_NONE &&
                       ((xcb_damage_notify_event_t*)ev)->drawable == shown) {
                printf("%.4f %.4f\n", Now() - start, mappedAt - start);
                fflush(stdout);
                free(ev);
                End(pid);
                return 0;
            }
            free(ev);
        }
        if (xcb_connection_has_error(c)) {
            fprintf(stderr, "window_watch: lost the display\n");
            End(pid);
            return 2;
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            fprintf(stderr, "window_watch: %s ended before showing a window\n", argv[2]);
            return 1;
        }
        double left = start + timeout - Now();
        if (left <= 0) {
            fprintf(stderr, "window_watch: no window of %s within %.0f s\n", argv[2], timeout);
            End(pid);
            return 1;
        }
        struct pollfd p = {fd, POLLIN, 0};
        poll(&p, 1, left > 0.05 ? 50 : (int)(left * 1000) + 1);
    }
}
