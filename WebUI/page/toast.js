// Messages shown over the page (at most one at a time) and the link to the maker's site.
import { getBridge } from "./model.js";
import { isMotionReduced } from "./motion.js";

/** Defaults of `showToast`'s options. */
export const TOAST_DEFAULTS = Object.freeze({ holdMs: 5000, dismissable: false, link: null });

// Closing fades the message out (0.35 s in the stylesheet) before it is removed; with
// motion reduced there is no fade, and it goes at once.
const FADE_OUT_MS = 400;

let shownToast = null;

/**
 * The options of a message with every missing one taken from `TOAST_DEFAULTS`.
 * @param {{holdMs?: number, dismissable?: boolean, link?: HTMLElement|null}} [options]
 */
export function toastOptions(options = {}) {
    const o = options ?? {};
    const holdMs = Number(o.holdMs);
    return {
        holdMs: o.holdMs === undefined || !Number.isFinite(holdMs) ? TOAST_DEFAULTS.holdMs : holdMs,
        dismissable: o.dismissable === undefined ? TOAST_DEFAULTS.dismissable : Boolean(o.dismissable),
        link: o.link ?? TOAST_DEFAULTS.link,
    };
}

function closeToast(el) {
    if (!el) return;
    if (shownToast === el) shownToast = null;
    el.classList.remove("visible");
    if (isMotionReduced()) el.remove();
    else setTimeout(() => el.remove(), FADE_OUT_MS);
}

/**
 * Shows a message over the stage, replacing any message already shown.
 * @param {string} title
 * @param {string} body
 * @param {{holdMs?: number, dismissable?: boolean, link?: HTMLElement|null}} [options]
 *        holdMs 0 keeps the message until it is dismissed
 * @returns {HTMLElement} the message element
 */
export function showToast(title, body, options) {
    const { holdMs, dismissable, link } = toastOptions(options);
    if (shownToast) {
        shownToast.remove();
        shownToast = null;
    }

    const el = document.createElement("div");
    el.className = "toast" + (dismissable ? " dismissable" : "");
    el.setAttribute("role", "status");
    const head = document.createElement("div");
    head.className = "toast-title";
    head.textContent = title;
    const text = document.createElement("div");
    text.className = "toast-body";
    text.textContent = body;
    if (link) text.appendChild(link);
    el.append(head, text);
    if (dismissable) {
        const hint = document.createElement("div");
        hint.className = "toast-hint";
        hint.textContent = "click to dismiss";
        el.appendChild(hint);
        el.addEventListener("click", () => closeToast(el));
    }

    (document.getElementById("stage") ?? document.body).appendChild(el);
    shownToast = el;
    requestAnimationFrame(() => el.classList.add("visible"));
    if (holdMs > 0) setTimeout(() => closeToast(el), holdMs);
    return el;
}

/**
 * A link to the maker's account page, made as a button styled as text: following a real
 * link would navigate the plug-in's own page away. The page opens in the system browser.
 * @param {string} text
 * @returns {HTMLButtonElement}
 */
export function siteLink(text) {
    const b = document.createElement("button");
    b.type = "button";
    b.className = "site-link";
    b.textContent = text;
    b.addEventListener("click", (e) => {
        e.stopPropagation();
        getBridge()?.openAccountPage();
    });
    return b;
}
