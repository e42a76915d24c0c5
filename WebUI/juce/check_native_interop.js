// Sets up `window.__JUCE__` for the page: the backend that carries events between the page
// and the native side, and the initialisation data the native side left for the page.
//
// The editor serves the page from a loopback server and writes the initialisation data
// into the page before any script runs. When that data names a platform, a native backend
// is there: events travel over one WebSocket at ws://HOST/SECRET/bridge, SECRET being the
// first path segment of the page's own URL. Without a platform (the page opened as a
// plain file, or in a test) the backend exists but sends nothing anywhere.

/** The arrays of `window.__JUCE__.initialisationData`, all present, possibly empty. */
export const initialisationKeys = Object.freeze([
    "__juce__platform",
    "__juce__functions",
    "__juce__sliders",
    "__juce__comboBoxes",
    "__juce__toggles",
    "__juce__registeredGlobalEventIds",
]);

// Reports a listener's exception without stopping the listeners after it.
function reportListenerError(error) {
    if (typeof globalThis.reportError === "function") globalThis.reportError(error);
    else console.error(error);
}

// The bridge's WebSocket URL for a page at `location`, or null when it has no secret.
function bridgeUrl(location) {
    const secret = String(location.pathname || "").split("/").filter((s) => s.length > 0)[0];
    if (secret === undefined) return null;
    const scheme = location.protocol === "https:" ? "wss:" : "ws:";
    return `${scheme}//${location.host}/${secret}/bridge`;
}

/**
 * The page side of the event bridge. Listeners are kept per event id in registration
 * order; emitted events go to the socket, queued until it opens.
 */
class Backend {
    /**
     * @param {object} win the window (its WebSocket and location are used)
     * @param {boolean} connect whether a native backend is there to connect to
     */
    constructor(win, connect) {
        this.listeners = new Map(); // event id → Map(n → fn), in insertion order
        this.nextListenerNumber = new Map(); // event id → next n
        this.pending = []; // frames emitted before the socket opened
        this.socket = null;
        this.open = false;
        this.closed = !connect; // nothing to send to: emitted events are dropped
        if (connect) this.connect(win);
    }

    connect(win) {
        const url = bridgeUrl(win.location || {});
        const SocketType = win.WebSocket;
        if (url === null || typeof SocketType !== "function") {
            this.closed = true;
            return;
        }
        try {
            this.socket = new SocketType(url);
        } catch (error) {
            reportListenerError(error);
            this.closed = true;
            return;
        }
        this.socket.addEventListener("open", () => {
            if (this.closed) return;
            this.open = true;
            const queued = this.pending;
            this.pending = [];
            for (const frame of queued) this.socket.send(frame);
        });
        this.socket.addEventListener("message", (event) => this.receive(event.data));
        // The editor went away (or never answered): no reconnect, later events are dropped.
        this.socket.addEventListener("close", () => this.shutDown());
        this.socket.addEventListener("error", () => this.shutDown());
    }

    shutDown() {
        this.open = false;
        this.closed = true;
        this.pending = [];
    }

    receive(data) {
        if (typeof data !== "string") return;
        let message;
        try {
            message = JSON.parse(data);
        } catch {
            return;
        }
        if (message === null || typeof message !== "object" || Array.isArray(message)) return;
        if (typeof message.eventId !== "string") return;
        this.dispatch(message.eventId, message.payload);
    }

    // Calls every listener of `eventId` in order; a listener added or removed meanwhile
    // takes effect from the next event on.
    dispatch(eventId, payload) {
        const forId = this.listeners.get(eventId);
        if (forId === undefined) return;
        for (const fn of Array.from(forId.values())) {
            try {
                fn(payload);
            } catch (error) {
                reportListenerError(error);
            }
        }
    }

    /**
     * Calls `fn(payload)` for every event `eventId` from the native side.
     * @param {string} eventId
     * @param {function(*): void} fn
     * @returns {[string, number]} a token for removeEventListener
     */
    addEventListener(eventId, fn) {
        const n = this.nextListenerNumber.get(eventId) ?? 0;
        this.nextListenerNumber.set(eventId, n + 1);
        if (!this.listeners.has(eventId)) this.listeners.set(eventId, new Map());
        this.listeners.get(eventId).set(n, fn);
        return [eventId, n];
    }

    /**
     * Removes the listener a token of addEventListener stands for.
     * @param {[string, number]} token
     */
    removeEventListener(token) {
        if (!Array.isArray(token)) return;
        const forId = this.listeners.get(token[0]);
        if (forId === undefined) return;
        forId.delete(token[1]);
        if (forId.size === 0) this.listeners.delete(token[0]);
    }

    /**
     * Sends {eventId, payload} to the native side (payload left out when undefined).
     * @param {string} eventId
     * @param {*} [payload] any JSON value
     */
    emitEvent(eventId, payload) {
        if (this.closed) return;
        const frame = JSON.stringify({ eventId, payload });
        if (this.open) this.socket.send(frame);
        else this.pending.push(frame);
    }
}

/**
 * Makes sure `win.__JUCE__` has a backend and initialisation data with every key.
 * Data the native side wrote stays; a backend already there is kept.
 * @param {object} [win] the window; the global object by default
 * @returns {{backend: Backend, initialisationData: object}} win.__JUCE__
 */
export function installNativeInterop(win = globalThis.window ?? globalThis) {
    if (win.__JUCE__ === undefined || win.__JUCE__ === null) win.__JUCE__ = {};
    const juce = win.__JUCE__;

    if (juce.initialisationData === undefined || juce.initialisationData === null)
        juce.initialisationData = {};
    for (const key of initialisationKeys) {
        if (!Array.isArray(juce.initialisationData[key])) juce.initialisationData[key] = [];
    }

    if (juce.backend === undefined || juce.backend === null) {
        const nativeBackendPresent = juce.initialisationData.__juce__platform.length > 0;
        juce.backend = new Backend(win, nativeBackendPresent);
    }
    return juce;
}

installNativeInterop();
