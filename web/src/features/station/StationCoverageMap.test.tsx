import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import type { CoverageInput } from '@/features/station/coverageDrawing';

const config = vi.hoisted(() => ({ fetchMapKey: vi.fn<() => Promise<string>>() }));
vi.mock('@/features/station/api', () => config);
const sdk = vi.hoisted(() => ({ loadMapSdk: vi.fn<(key: string, frame: unknown) => Promise<void>>() }));
vi.mock('@/features/station/mapSdk', () => sdk);

// The map's frame as the component sees it: the client it creates for its iframe. What the
// frame itself does with the messages is tested in mapFrame.test.ts.
const frames = vi.hoisted(() => {
  const made: {
    window: () => Window | null;
    origin: string;
    draw: ReturnType<typeof vi.fn>;
    closed: boolean;
    srcAtStart: string;
  }[] = [];
  return { made, draw: null as unknown as ReturnType<typeof vi.fn<(input: CoverageInput) => Promise<void>>> };
});
vi.mock('@/features/station/mapFrameClient', async (actual) => ({
  ...(await actual<typeof import('@/features/station/mapFrameClient')>()),
  MapFrameClient: class {
    draw: ReturnType<typeof vi.fn>;
    constructor(frameWindow: () => Window | null, origin: string) {
      this.draw = frames.draw;
      const iframe = document.querySelector('iframe');
      frames.made.push({
        window: frameWindow,
        origin,
        draw: this.draw,
        closed: false,
        srcAtStart: iframe?.getAttribute('src') ?? '',
      });
    }
    close() {
      frames.made.find((f) => f.draw === this.draw)!.closed = true;
    }
  },
}));

const { default: StationCoverageMap } = await import('@/features/station/StationCoverageMap');

const status = () => screen.getByTestId('coverage-map').getAttribute('data-status');
const drawn = () => frames.draw.mock.calls.map((call) => call[0]);

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

beforeEach(() => {
  frames.made.length = 0;
  frames.draw = vi.fn<(input: CoverageInput) => Promise<void>>().mockResolvedValue(undefined);
  config.fetchMapKey.mockReset().mockResolvedValue('K');
  sdk.loadMapSdk.mockReset().mockResolvedValue(undefined);
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
});

const CELLS = ['6794_20833'];

describe('StationCoverageMap', () => {
  it.each([
    ['latitude', { centerLng: 114.36 }],
    ['longitude', { centerLat: 30.55 }],
  ])('without a %s reports the missing position and asks for nothing', async (_name, props) => {
    render(<StationCoverageMap {...props} />);
    await screen.findByText('站点经纬度缺失，无法定位');
    expect(config.fetchMapKey).not.toHaveBeenCalled();
    expect(sdk.loadMapSdk).not.toHaveBeenCalled();
    expect(frames.draw).not.toHaveBeenCalled();
  });

  it("loads the API into its own frame, has the frame draw the station's coverage and shows it", async () => {
    const stations = [{ lat: 30.56, lng: 114.37, name: '湖畔二号站' }];
    const view = render(
      <StationCoverageMap
        centerLat={30.55}
        centerLng={114.36}
        cellKeys={CELLS}
        nearbyStations={stations}
        coverageRadiusKm={0.8}
        isOperator
      />,
    );
    await waitFor(() => expect(status()).toBe('ready'));
    const iframe = view.container.querySelector('iframe')!;
    // The frame's messages are listened for before its page starts to load.
    expect(frames.made).toHaveLength(1);
    const [frame] = frames.made;
    expect(frame.srcAtStart).toBe('');
    expect(frame.origin).toBe('http://127.0.0.1:3000');
    expect(iframe.getAttribute('src')).toBe('http://127.0.0.1:3000/map-frame/index.html');
    expect(frame.window()).toBe(iframe.contentWindow);
    expect(sdk.loadMapSdk.mock.calls).toEqual([['K', expect.objectContaining({ draw: frame.draw })]]);
    expect(drawn()).toEqual([
      {
        centerLat: 30.55,
        centerLng: 114.36,
        cellKeys: CELLS,
        nearbyStations: stations,
        coverageRadiusKm: 0.8,
        showAllStationCircles: false,
        isOperator: true,
        communities: [],
      },
    ]);
    expect(screen.queryByText('获取地图配置…')).not.toBeInTheDocument();
    view.unmount();
    expect(frame.closed).toBe(true);
  });

  it.each([
    [
      'the configuration fails',
      () => config.fetchMapKey.mockRejectedValue(new Error('TencentMap:WebMapKey 未配置')),
      'TencentMap:WebMapKey 未配置（获取地图配置…）',
    ],
    [
      'the API fails to load',
      () => sdk.loadMapSdk.mockRejectedValue(new Error('地图 bootstrap 下载失败: HTTP 403')),
      '地图 bootstrap 下载失败: HTTP 403（加载地图 SDK…）',
    ],
    [
      'the frame lacks the API when it draws',
      () => frames.draw.mockRejectedValue(new Error('SDK 加载后 qq.maps.Map 仍不可用')),
      'SDK 加载后 qq.maps.Map 仍不可用（初始化地图…）',
    ],
    ['a failure without a message', () => config.fetchMapKey.mockRejectedValue(null), '未知错误（获取地图配置…）'],
    ['a failure that is only a text', () => config.fetchMapKey.mockRejectedValue('离线'), '离线（获取地图配置…）'],
  ])('shows the error with the stage reached when %s', async (_name, arrange, text) => {
    arrange();
    render(<StationCoverageMap centerLat={30.55} centerLng={114.36} />);
    await screen.findByText(text);
    expect(status()).toBe('error');
    expect(vi.mocked(console.error).mock.calls.map((call) => call[0])).toContain('[StationCoverageMap] 地图加载失败:');
  });

  it('a load the page left while it ran reports nothing when its closed frame fails it', async () => {
    let fail!: (error: Error) => void;
    sdk.loadMapSdk.mockReturnValue(new Promise<void>((_resolve, reject) => (fail = reject)));
    const view = render(<StationCoverageMap centerLat={30.55} centerLng={114.36} />);
    await waitFor(() => expect(sdk.loadMapSdk).toHaveBeenCalled());
    view.unmount();
    fail(new Error('地图页面不可用'));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(console.error).not.toHaveBeenCalled();
  });

  it('shows each stage while it loads', async () => {
    const key = deferred<string>();
    const api = deferred<void>();
    config.fetchMapKey.mockReturnValue(key.promise);
    sdk.loadMapSdk.mockReturnValue(api.promise);
    render(<StationCoverageMap centerLat={30.55} centerLng={114.36} />);
    await screen.findByText('获取地图配置…');
    key.resolve('K');
    await screen.findByText('加载地图 SDK…');
    const draw = deferred<void>();
    frames.draw.mockReturnValue(draw.promise);
    api.resolve();
    await screen.findByText('初始化地图…');
    draw.resolve();
    await waitFor(() => expect(status()).toBe('ready'));
  });

  it('rebuilds when a list changes identity, not for the same lists or a new height; a ready map stays shown meanwhile', async () => {
    const stations = [{ lat: 30.56, lng: 114.37, name: '湖畔二号站' }];
    const view = render(
      <StationCoverageMap centerLat={30.55} centerLng={114.36} cellKeys={CELLS} nearbyStations={stations} />,
    );
    await waitFor(() => expect(status()).toBe('ready'));
    view.rerender(
      <StationCoverageMap
        centerLat={30.55}
        centerLng={114.36}
        cellKeys={CELLS}
        nearbyStations={stations}
        height={520}
      />,
    );
    expect(config.fetchMapKey).toHaveBeenCalledTimes(1);

    const key = deferred<string>();
    config.fetchMapKey.mockReturnValue(key.promise);
    view.rerender(
      <StationCoverageMap
        centerLat={30.55}
        centerLng={114.36}
        cellKeys={[...CELLS]}
        nearbyStations={stations}
        height={520}
      />,
    );
    await waitFor(() => expect(config.fetchMapKey).toHaveBeenCalledTimes(2));
    expect(status()).toBe('ready');
    key.resolve('K');
    await waitFor(() => expect(frames.draw).toHaveBeenCalledTimes(2));
    // The rebuilt map is drawn in the same frame.
    expect(frames.made).toHaveLength(1);
    expect(sdk.loadMapSdk.mock.calls[1][1]).toBe(sdk.loadMapSdk.mock.calls[0][1]);
  });

  it('keeps an error shown until a rebuild succeeds', async () => {
    config.fetchMapKey.mockRejectedValueOnce(new Error('配置服务异常'));
    const view = render(<StationCoverageMap centerLat={30.55} centerLng={114.36} cellKeys={CELLS} />);
    await screen.findByText('配置服务异常（获取地图配置…）');
    const key = deferred<string>();
    config.fetchMapKey.mockReturnValue(key.promise);
    view.rerender(<StationCoverageMap centerLat={30.55} centerLng={114.36} cellKeys={['1_1']} />);
    await waitFor(() => expect(config.fetchMapKey).toHaveBeenCalledTimes(2));
    expect(screen.getByText('配置服务异常（获取地图配置…）')).toBeInTheDocument();
    key.resolve('K');
    await waitFor(() => expect(status()).toBe('ready'));
  });

  it('draws nothing for a run replaced or unmounted while it waited', async () => {
    const api = deferred<void>();
    sdk.loadMapSdk.mockReturnValue(api.promise);
    const view = render(<StationCoverageMap centerLat={30.55} centerLng={114.36} cellKeys={CELLS} />);
    await waitFor(() => expect(sdk.loadMapSdk).toHaveBeenCalled());
    view.unmount();
    api.resolve();
    await new Promise((r) => setTimeout(r, 20));
    expect(frames.draw).not.toHaveBeenCalled();
  });
});
