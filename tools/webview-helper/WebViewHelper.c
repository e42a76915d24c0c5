/* rudoroviz-webview: the editor's web view, as a program of its own.
 *
 * Usage: rudoroviz-webview http://127.0.0.1:PORT/SECRET/
 *        rudoroviz-webview -        (the URL is the first line of stdin)
 *
 * The editor uses the second form: a command line is readable by every local user
 * (/proc/PID/cmdline), and the URL holds the server's secret.
 *
 * Shows the page in a WebKitWebView inside a GtkPlug and prints the plug's X11 window id
 * as one decimal line on stdout; the editor embeds that window (XEmbed). Only GTK and
 * WebKit live here, so the program and plug-ins never load them.
 *
 * While the plug cannot be seen (a host hid or unmapped the editor's window, or one of its
 * parents, or the window is minimised), the web view is hidden: the page gets a hidden
 * document and WebKit stops drawing, so a hidden editor costs nothing; shown again, the
 * page refreshes. X11 tells a window nothing when an ancestor it does not own is
 * unmapped, so the plug's viewability is looked up twice a second.
 *
 * It ends when its stdin reaches end of file (the editor closes the pipe, or the editor's
 * process dies and the kernel closes it), when its parent dies (PR_SET_PDEATHSIG), or on
 * SIGTERM. Being unembedded alone does not end it: a host may move the editor to another
 * window, and JUCE re-embeds the plug there.
 *
 * The page may not navigate away from the origin it was given; links to other http(s)
 * origins open in the default browser instead.
 *
 * Exit status: 0 normal end, 1 parent already gone, 2 bad arguments, 3 no display.
 */
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

enum
{
    kExitParentGone = 1,
    kExitBadArguments = 2,
    kExitNoDisplay = 3
};

/* Only pages of the editor's own loopback server may be shown. */
static const char kRequiredPrefix[] = "http://127.0.0.1:";
/* The page's dark olive, so nothing flashes white before it paints. */
static const GdkRGBA kLoadingBackground = {0x17 / 255.0, 0x18 / 255.0, 0x0F / 255.0, 1.0};
/* A crashed web process is restarted this many times before the helper gives up. */
enum
{
    kMaxWebProcessRestarts = 3
};

/* How often the plug's viewability is looked up. */
enum
{
    kViewabilityCheckMs = 500
};

/* Longer than any URL of the editor's server (origin plus a hex secret and a path). */
enum
{
    kMaxUrlBytes = 4096
};

/* "http://127.0.0.1:PORT", taken from the URL we were given. */
static char* allowedOrigin = NULL;
static int webProcessRestarts = 0;

/* The origin part of a loopback URL ("http://127.0.0.1:PORT"), or NULL when the URL is
   not http://127.0.0.1:PORT followed by "/" or the end. */
static char* loopbackOrigin(const char* url)
{
    const size_t prefixLength = strlen(kRequiredPrefix);
    if (strncmp(url, kRequiredPrefix, prefixLength) != 0)
        return NULL;
    const char* port = url + prefixLength;
    size_t digits = 0;
    while (port[digits] >= '0' && port[digits] <= '9')
        ++digits;
    const size_t kMaxPortDigits = 5;
    if (digits == 0 || digits > kMaxPortDigits || (port[digits] != '/' && port[digits] != '\0'))
        return NULL;
    return g_strndup(url, prefixLength + digits);
}

/* The first line of stdin, without its newline; NULL at end of file or when too long.
   Read a byte at a time so nothing after the line is taken from the pipe, which the
   stdin watch reads afterwards. */
static char* readUrlLine(void)
{
    char* line = g_malloc(kMaxUrlBytes + 1);
    size_t length = 0;
    while (length < kMaxUrlBytes)
    {
        char c = 0;
        const ssize_t count = read(STDIN_FILENO, &c, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        if (c == '\n')
        {
            line[length] = '\0';
            return line;
        }
        line[length++] = c;
    }
    g_free(line);
    return NULL;
}

/* Same origin: the allowed origin followed by "/" or nothing (so ":80" does not admit
   ":8080"). */
static gboolean isAllowedUri(const char* uri)
{
    const size_t length = strlen(allowedOrigin);
    return uri != NULL && strncmp(uri, allowedOrigin, length) == 0 &&
           (uri[length] == '/' || uri[length] == '\0');
}

static gboolean isWebUri(const char* uri)
{
    return uri != NULL && (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://"));
}

static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType type, gpointer unused)
{
    (void)view;
    (void)unused;
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE; /* responses: WebKit's default */

    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));

    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && isAllowedUri(uri))
    {
        webkit_policy_decision_use(decision);
        return TRUE;
    }

    /* Elsewhere, or a new window: never in this view. A link the user clicked goes to
       the default browser. */
    const gboolean byUser =
        webkit_navigation_action_is_user_gesture(action) ||
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    if (byUser && isWebUri(uri) && !isAllowedUri(uri))
        g_app_info_launch_default_for_uri(uri, NULL, NULL);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                   gpointer unused)
{
    (void)reason;
    (void)unused;
    if (webProcessRestarts++ < kMaxWebProcessRestarts)
        webkit_web_view_reload(view);
    else
        gtk_main_quit();
}

/* Unembedded (the socket went away): stay, the editor may embed us again; stdin's end of
   file is what ends the helper. */
static gboolean onDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer unused)
{
    (void)widget;
    (void)event;
    (void)unused;
    return TRUE;
}

/* Whether the X server shows the plug's window: mapped, and every ancestor mapped. */
static gboolean plugIsViewable(GtkWidget* plug)
{
    GdkDisplay* display = gtk_widget_get_display(plug);
    if (!GDK_IS_X11_DISPLAY(display))
        return TRUE;
    XWindowAttributes attributes;
    gdk_x11_display_error_trap_push(display);
    const Status ok =
        XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), gtk_plug_get_id(GTK_PLUG(plug)), &attributes);
    if (gdk_x11_display_error_trap_pop(display) != 0 || ok == 0)
        return FALSE;
    return attributes.map_state == IsViewable;
}

/* Hides the web view while the plug cannot be seen, and shows it again when it can. */
static gboolean onViewabilityCheck(gpointer viewWidget)
{
    GtkWidget* view = GTK_WIDGET(viewWidget);
    GtkWidget* plug = gtk_widget_get_parent(view);
    if (plug == NULL)
        return G_SOURCE_CONTINUE;
    const gboolean viewable = plugIsViewable(plug);
    if (viewable && !gtk_widget_get_visible(view))
        gtk_widget_show(view);
    else if (!viewable && gtk_widget_get_visible(view))
        gtk_widget_hide(view);
    return G_SOURCE_CONTINUE;
}

static gboolean onStdin(GIOChannel* channel, GIOCondition condition, gpointer unused)
{
    (void)unused;
    if ((condition & G_IO_IN) != 0)
    {
        /* Nothing is sent on stdin; any bytes are read and dropped, end of file ends us. */
        char buffer[256];
        gsize count = 0;
        const GIOStatus status = g_io_channel_read_chars(channel, buffer, sizeof buffer, &count, NULL);
        if (status == G_IO_STATUS_NORMAL || status == G_IO_STATUS_AGAIN)
            return TRUE;
    }
    gtk_main_quit();
    return FALSE;
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s http://127.0.0.1:PORT/PATH | -\n", argv[0]);
        return kExitBadArguments;
    }
    char* url = strcmp(argv[1], "-") == 0 ? readUrlLine() : g_strdup(argv[1]);
    allowedOrigin = url != NULL ? loopbackOrigin(url) : NULL;
    if (allowedOrigin == NULL)
    {
        /* Not echoed: it may be a secret URL of some other form. */
        fprintf(stderr, "rudoroviz-webview: refusing the page address (only http://127.0.0.1:PORT/ pages)\n");
        g_free(url);
        return kExitBadArguments;
    }

    /* End with the process that started us. If it died before prctl took effect we have
       been re-parented already: leave at once. */
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (parent == 1 || getppid() != parent)
        return kExitParentGone;

    /* A GtkPlug is an X11 window: under a Wayland session the host's window is an
       XWayland one, so GTK must not pick its Wayland backend. */
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv))
    {
        fprintf(stderr, "rudoroviz-webview: cannot open the display\n");
        return kExitNoDisplay;
    }

    /* Nothing of the page is kept on disk: every editor gets a fresh server secret, so a
       cache or cookies could never be used again anyway. */
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    GtkWidget* viewWidget = webkit_web_view_new_with_context(context);
    WebKitWebView* view = WEBKIT_WEB_VIEW(viewWidget);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    const char* devtools = g_getenv("RUDOROVIZ_WEBVIEW_DEVTOOLS");
    webkit_settings_set_enable_developer_extras(settings, devtools != NULL && strcmp(devtools, "1") == 0);
    /* Software rendering: no GPU surfaces to set up, and an idle page costs nothing. */
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_web_view_set_background_color(view, &kLoadingBackground);

    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), NULL);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), NULL);

    GtkWidget* plug = gtk_plug_new(0);
    gtk_container_add(GTK_CONTAINER(plug), viewWidget);
    g_signal_connect(plug, "delete-event", G_CALLBACK(onDeleteEvent), NULL);
    g_signal_connect(plug, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_channel_set_encoding(input, NULL, NULL);
    g_io_channel_set_flags(input, G_IO_FLAG_NONBLOCK, NULL);
    g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR | G_IO_NVAL, onStdin, NULL);

    webkit_web_view_load_uri(view, url);
    /* Shown as a plug: the embedder maps it (XEMBED_MAPPED), it never appears on its own. */
    gtk_widget_show_all(plug);

    printf("%lu\n", (unsigned long)gtk_plug_get_id(GTK_PLUG(plug)));
    fflush(stdout);
    g_timeout_add(kViewabilityCheckMs, onViewabilityCheck, viewWidget);

    gtk_main();

    g_io_channel_unref(input);
    g_object_unref(context);
    g_object_unref(data);
    g_free(allowedOrigin);
    g_free(url);
    return 0;
}
