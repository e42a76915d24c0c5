// The page's entry: zooms the stage to the window, then starts the page against the
// plug-in, or the development view when the page is opened without one.
import { createBridge } from "./juce-bridge.js";
import { boot, developmentView } from "./page/boot.js";
import { applyStageScale } from "./page/stage.js";
import { requestRedraw } from "./page/display.js";

applyStageScale();
window.addEventListener("resize", () => {
    applyStageScale();
    requestRedraw(); // at the next animation frame
});

const bridge = createBridge();
const started = bridge ? boot(bridge) : developmentView();
started.catch((error) => console.error("RudoroVIZAZ page start-up failed:", error));
