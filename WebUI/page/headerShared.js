// What the header's modules share beyond making elements (dom.js): native calls whose
// failure is of no interest.

/**
 * Hands a native call's answer to `then`. Native calls that fail while the window closes
 * are of no interest, and a missing call (no plug-in) does nothing.
 * @param {Promise<*>|undefined} promise
 * @param {function(*): void} then
 */
export function call(promise, then) {
    if (!promise || typeof promise.then !== "function") return;
    promise.then(then, () => {});
}
