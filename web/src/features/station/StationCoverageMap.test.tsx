import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import { recordingMaps } from '@/features/station/testMaps';

const config = vi.hoisted(() => ({ fetchMapKey: vi.fn<() => Promise<string>>() }));
vi.mock('@/features/station/api', () => config);
const sdk = vi.hoisted(() => ({ loadMapSdk: vi.fn<(key: string) => Promise<void>>() }));
vi.mock('@/features/station/mapSdk', () => sdk);

const { default: StationCoverageMap } = await import('@/features/station/StationCoverageMap');

let recorder: ReturnType<typeof recordingMaps>;
const status = () => screen.getByTestId('coverage-map').getAttribute('data-status');

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

beforeEach(() => {
  recorder = recordingMaps();
  config.fetchMapKey.mockReset().mockResolvedValue('K');
  // The API arrives with the load.
  sdk.loadMapSdk.mockReset().mockImplementation(async () => {
    window.qq = { maps: recorder.maps as never };
  });
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  delete window.qq;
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
  });

  it('creates a satellite map at the station, draws, logs and shows it', async () => {
    render(<StationCoverageMap centerLat={30.55} centerLng={114.36} cellKeys={CELLS} coverageRadiusKm={0.8} />);
    await waitFor(() => expect(status()).toBe('ready'));
    expect(sdk.loadMapSdk).toHaveBeenCalledWith('K');
    const [map] = recorder.made.filter((c) => c.type === 'Map');
    expect(map.args[0]).toBeInstanceOf(HTMLDivElement);
    expect(map.args[1]).toEqual({
      center: { type: 'LatLng', lat: 30.55, lng: 114.36 },
      zoom: 13,
      mapTypeId: 'satellite',
      mapTypeControl: true,
      mapTypeControlOptions: { mapTypeIds: ['roadmap', 'satellite'] },
    });
    expect(recorder.of('Polygon')).toHaveLength(1);
    expect(recorder.of('Circle')).toHaveLength(1);
    expect(console.log).toHaveBeenCalledWith('[StationCoverageMap] initialized mapTypeId=SATELLITE');
    expect(screen.queryByText('获取地图配置…')).not.toBeInTheDocument();
  });

  it.each([
    ['the configuration fails', () => config.fetchMapKey.mockRejectedValue(new Error('TencentMap:WebMapKey 未配置')), 'TencentMap:WebMapKey 未配置（获取地图配置…）'],
    ['the API fails to load', () => sdk.loadMapSdk.mockRejectedValue(new Error('地图 bootstrap 下载失败: HTTP 403')), '地图 bootstrap 下载失败: HTTP 403（加载地图 SDK…）'],
    ['the API lacks Map after loading', () => sdk.loadMapSdk.mockResolvedValue(undefined), 'SDK 加载后 qq.maps.Map 仍不可用（初始化地图…）'],
    ['a failure without a message', () => config.fetchMapKey.mockRejectedValue(null), '未知错误（获取地图配置…）'],
    ['a failure that is only a text', () => config.fetchMapKey.mockRejectedValue('离线'), '离线（获取地图配置…）'],
  ])('shows the error with the stage reached when %s', async (_name, arrange, text) => {
    arrange();
    render(<StationCoverageMap centerLat={30.55} centerLng={114.36} />);
    await screen.findByText(text);
    expect(status()).toBe('error');
    expect(vi.mocked(console.error).mock.calls.map((call) => call[0])).toContain('[StationCoverageMap] 地图加载失败:');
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
    window.qq = { maps: recorder.maps as never };
    api.resolve();
    await waitFor(() => expect(status()).toBe('ready'));
  });

  it('rebuilds when a list changes identity, not for the same lists or a new height; a ready map stays shown meanwhile', async () => {
    const stations = [{ lat: 30.56, lng: 114.37, name: '湖畔二号站' }];
    const view = render(<StationCoverageMap centerLat={30.55} centerLng={114.36} cellKeys={CELLS} nearbyStations={stations} />);
    await waitFor(() => expect(status()).toBe('ready'));
    view.rerender(<StationCoverageMap centerLat={30.55} centerLng={114.36} cellKeys={CELLS} nearbyStations={stations} height={520} />);
    expect(config.fetchMapKey).toHaveBeenCalledTimes(1);

    const key = deferred<string>();
    config.fetchMapKey.mockReturnValue(key.promise);
    view.rerender(<StationCoverageMap centerLat={30.55} centerLng={114.36} cellKeys={[...CELLS]} nearbyStations={stations} height={520} />);
    await waitFor(() => expect(config.fetchMapKey).toHaveBeenCalledTimes(2));
    expect(status()).toBe('ready');
    key.resolve('K');
    await waitFor(() => expect(recorder.of('Map')).toHaveLength(2));
    const [first, second] = recorder.made.filter((c) => c.type === 'Map');
    expect(second.args[0]).toBe(first.args[0]);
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
    window.qq = { maps: recorder.maps as never };
    api.resolve();
    await new Promise((r) => setTimeout(r, 20));
    expect(recorder.made).toEqual([]);
  });
});
