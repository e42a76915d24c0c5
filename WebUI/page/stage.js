// The stage: the one fixed-size design (1360 × 960) that is zoomed as a whole to fit the
// window. The layout never reflows; every window size is a zoom of the same picture.

/** The design size of the stage in CSS pixels. */
export const design = Object.freeze({ width: 1360, height: 960 });

// A web view reports an empty viewport for a moment before it is laid out; scaling to that
// would shrink the interface to nothing, so small viewports are ignored.
const MIN_VIEWPORT_PX = 100;

/**
 * The stage's zoom and offset for a window of the given inner size: the largest zoom that
 * fits the design, centred with bars on one axis. Null when the viewport is too small to
 * be real (the stage is then left as it was).
 * @param {number} innerWidth
 * @param {number} innerHeight
 * @returns {{scale: number, left: number, top: number} | null}
 */
export function stageTransform(innerWidth, innerHeight) {
    if (!(innerWidth >= MIN_VIEWPORT_PX) || !(innerHeight >= MIN_VIEWPORT_PX)) return null;
    const scale = Math.min(innerWidth / design.width, innerHeight / design.height);
    return {
        scale,
        left: Math.max(0, (innerWidth - design.width * scale) / 2),
        top: Math.max(0, (innerHeight - design.height * scale) / 2),
    };
}

/**
 * Zooms and centres the stage element in the current window.
 * @param {HTMLElement} [stage] defaults to the element with id "stage"
 * @returns {boolean} whether the stage was changed
 */
export function applyStageScale(stage = document.getElementById("stage")) {
    if (!stage) return false;
    const t = stageTransform(window.innerWidth, window.innerHeight);
    if (!t) return false;
    stage.style.width = `${design.width}px`;
    stage.style.height = `${design.height}px`;
    stage.style.transformOrigin = "0 0";
    stage.style.transform = `scale(${t.scale})`;
    stage.style.left = `${t.left}px`;
    stage.style.top = `${t.top}px`;
    return true;
}
