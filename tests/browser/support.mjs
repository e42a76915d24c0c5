// What the browser tests share: an isolated home for the bridge host, starting and
// stopping the host, Chromium's launch arguments, the page's folder and its panels.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { chromium } from "playwright-core";
import { createInterface } from "node:readline";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const kStartTimeoutMs = 30000;
export const kStopTimeoutMs = 10000;

// Chromium as the tests run it: headless, no sandbox (root in CI), nothing reaching out
// to the network on its own.
export const kChromiumArgs = ["--no-sandbox", "--disable-gpu", "--disable-background-networking",
                              "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic"];
// The same for the development view, which is opened from file:// and reads its JSON
// next to the page (in kPageDir).
export const kDevelopmentViewArgs = [...kChromiumArgs, "--allow-file-access-from-files"];
export const kPageDir = fileURLToPath(new URL("../../WebUI/", import.meta.url));

// The page's panel titles in page order, and the one panel with nothing to operate.
export const kPanelTitles = ["Filter 1", "Spectrum", "Filter 2", "Oscillator", "LFO 1", "LFO 2", "Envelope Follower",
                             "Master", "Step Sequencer", "Modulation", "Saturation", "Delay / Reverb"];
export const kDisplayPanelTitle = "Spectrum";

/** The environment with HOME and the XDG folders inside `dir`, so nothing touches the user's files. */
export function isolatedEnv(dir) {
    return {
        ...process.env,
        HOME: dir,
        XDG_CONFIG_HOME: path.join(dir, ".config"),
        XDG_DATA_HOME: path.join(dir, ".local/share"),
        XDG_CACHE_HOME: path.join(dir, ".cache"),
        XDG_DOCUMENTS_DIR: path.join(dir, "Documents"),
    };
}

/** Rejects when `promise` takes longer than `ms`. */
export function withTimeout(promise, ms, what) {
    let timer;
    const timeout = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
    });
    return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

/** Resolves with the exit code (or signal name) once the process has ended. */
export function exitOf(child) {
    if (child.exitCode !== null || child.signalCode !== null)
        return Promise.resolve(child.exitCode ?? child.signalCode);
    return new Promise((resolve) => child.once("exit", (code, signal) => resolve(code ?? signal)));
}

/**
 * Starts rudoroviz-bridge-host (`hostPath`) with `args` and `env`, and waits for the page
 * URL it prints. Resolves with {child, url}.
 */
export async function startHost(hostPath, args, env) {
    assert.ok(hostPath, "RUDOROVIZ_BRIDGE_HOST must name rudoroviz-bridge-host");
    const child = spawn(hostPath, args, { env, stdio: ["pipe", "pipe", "inherit"] });
    const lines = createInterface({ input: child.stdout });
    const firstLine = new Promise((resolve, reject) => {
        lines.once("line", resolve);
        child.once("exit", (code) => reject(new Error(`bridge host ended (${code}) before printing its URL`)));
        child.once("error", reject);
    });
    try {
        return { child, url: await withTimeout(firstLine, kStartTimeoutMs, "starting the bridge host") };
    } catch (error) {
        child.kill("SIGKILL");
        throw error;
    }
}

/** Ends the host as a harness does (stdin closed, or a signal) and resolves with how it ended. */
export async function stopHost(child, how = "eof") {
    if (how === "eof") child.stdin.end();
    else child.kill(how);
    try {
        return await withTimeout(exitOf(child), kStopTimeoutMs, "stopping the bridge host");
    } catch (error) {
        child.kill("SIGKILL");
        throw error;
    }
}

/**
 * A bridge host (`hostPath` with `hostArgs`) and headless Chromium, both in a temporary
 * home named after `prefix` (with an empty Documents folder). Resolves with
 * {home, host, browser}; end it with endSession, which also cleans up after a start that
 * failed halfway.
 */
export async function startSession(prefix, hostPath, hostArgs = []) {
    const session = { home: await mkdtemp(path.join(tmpdir(), `${prefix}-`)), host: null, browser: null };
    await mkdir(path.join(session.home, "Documents"), { recursive: true });
    session.host = await startHost(hostPath, hostArgs, isolatedEnv(session.home));
    session.browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: kChromiumArgs,
                                              headless: true, env: isolatedEnv(session.home) });
    return session;
}

/** Closes the browser, stops the host and removes the home of a session. */
export async function endSession(session) {
    if (!session) return;
    if (session.browser) await session.browser.close();
    if (session.host && session.host.child.exitCode === null)
        await stopHost(session.host.child).catch(() => session.host.child.kill("SIGKILL"));
    if (session.home) await rm(session.home, { recursive: true, force: true });
}
