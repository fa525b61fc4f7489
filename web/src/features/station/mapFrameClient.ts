// The station page's side of a coverage map's frame: it sends the checked scripts and the
// drawing in, and reads the frame's answers, from that frame's window and origin only.
import type { CoverageInput } from '@/features/station/coverageDrawing';
import type { MapScriptRunner } from '@/features/station/mapSdk';
import { envelope, fromFrame, received, type MapScripts, type ToFrame } from '@/features/station/mapFrameProtocol';

/** How long the frame has beyond the vendor's own time limit before the page stops waiting. */
export const FRAME_WAIT_MS = 25_000;
/** What the page can tell of a frame that never answers: nothing of the API arrived. */
export const FRAME_SILENT_TEXT = '腾讯地图 SDK 初始化超时 (qq=undefined, maps=missing, Map=undefined)';

/** A map whose frame went away, or that has none. */
export const FRAME_GONE_TEXT = '地图页面不可用';

type Waiter = { resolve: () => void; reject: (error: Error) => void; timer: ReturnType<typeof setTimeout> };

export class MapFrameClient implements MapScriptRunner {
  private readonly waiters = new Map<number, Waiter>();
  private nextId = 1;
  private listening = false;
  private readonly helloWaiters: (() => void)[] = [];
  private closed = false;

  /**
   * @param frameWindow the frame's window (an iframe's `contentWindow`), asked at each message
   * @param frameOrigin the only origin its messages are read from and sent to
   * @param page the page's window, where the frame's messages arrive
   */
  constructor(
    private readonly frameWindow: () => Window | null,
    private readonly frameOrigin: string,
    private readonly page: Window = window,
  ) {
    page.addEventListener('message', this.onMessage);
  }

  /** Runs the checked scripts in the frame; resolves once the vendor's API is there. */
  load(scripts: MapScripts): Promise<void> {
    return this.request((id) => ({ type: 'load', id, scripts }));
  }

  /** Creates a map in the frame and draws the coverage on it. */
  draw(input: CoverageInput): Promise<void> {
    return this.request((id) => ({ type: 'draw', id, input }));
  }

  /** Stops listening; requests still open fail. */
  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.page.removeEventListener('message', this.onMessage);
    for (const waiter of this.waiters.values()) {
      clearTimeout(waiter.timer);
      waiter.reject(new Error(FRAME_GONE_TEXT));
    }
    this.waiters.clear();
  }

  private readonly onMessage = (event: MessageEvent) => {
    const fields = received(event, this.frameOrigin, this.frameWindow());
    const message = fields === null ? null : fromFrame(fields);
    if (message === null) return;
    if (message.type === 'hello') {
      this.listening = true;
      this.helloWaiters.splice(0).forEach((go) => go());
      return;
    }
    const waiter = this.waiters.get(message.id);
    if (waiter === undefined) return;
    this.waiters.delete(message.id);
    clearTimeout(waiter.timer);
    if (message.type === 'done') waiter.resolve();
    else waiter.reject(new Error(message.message));
  };

  /** Sends once the frame listens; the answer, or the frame's silence, settles the request. */
  private request(make: (id: number) => ToFrame): Promise<void> {
    if (this.closed) return Promise.reject(new Error(FRAME_GONE_TEXT));
    const id = this.nextId++;
    return new Promise<void>((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiters.delete(id);
        reject(new Error(FRAME_SILENT_TEXT));
      }, FRAME_WAIT_MS);
      this.waiters.set(id, { resolve, reject, timer });
      const send = () => {
        const waiter = this.waiters.get(id);
        if (waiter === undefined) return;
        try {
          this.frameWindow()?.postMessage(envelope(make(id)), this.frameOrigin);
        } catch (error) {
          // A value the frame cannot be sent (it does not survive the structured clone).
          this.waiters.delete(id);
          clearTimeout(waiter.timer);
          reject(error instanceof Error ? error : new Error(String(error)));
        }
      };
      if (this.listening) send();
      else this.helloWaiters.push(send);
    });
  }
}
