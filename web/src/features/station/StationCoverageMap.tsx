// One station's coverage on the vendor's map: cells, coverage circles, nearby stations and
// communities. Built at mount and again whenever an input changes (lists by identity). The map
// lives in a frame of its own origin, where the vendor's scripts run without the host's bridge;
// this component drives it by messages (mapFrameClient.ts).
import { useEffect, useRef, useState } from 'react';
import { Empty, Spin, Typography } from 'antd';
import { fetchMapKey } from '@/features/station/api';
import type { MapCommunity, NearbyStation } from '@/features/station/coverageDrawing';
import { FRAME_GONE_TEXT, MapFrameClient } from '@/features/station/mapFrameClient';
import { frameOriginFor, MAP_FRAME_PATH } from '@/features/station/mapFrameProtocol';
import { loadMapSdk } from '@/features/station/mapSdk';

export interface StationCoverageMapProps {
  centerLat?: number | null;
  centerLng?: number | null;
  cellKeys?: readonly string[];
  nearbyStations?: readonly NearbyStation[];
  coverageRadiusKm?: number | null;
  showAllStationCircles?: boolean;
  isOperator?: boolean;
  communities?: readonly MapCommunity[];
  height?: number | string;
}

type Status = 'loading' | 'ready' | 'error';

// Shared empty lists: a fresh default on every render would rebuild the map each time.
const NO_KEYS: readonly string[] = [];
const NO_STATIONS: readonly NearbyStation[] = [];
const NO_COMMUNITIES: readonly MapCommunity[] = [];

function messageOf(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  const text = String(error ?? '');
  return text !== '' ? text : '未知错误';
}

export default function StationCoverageMap({
  centerLat,
  centerLng,
  cellKeys = NO_KEYS,
  nearbyStations = NO_STATIONS,
  coverageRadiusKm,
  showAllStationCircles = false,
  isOperator = false,
  communities = NO_COMMUNITIES,
  height = 240,
}: StationCoverageMapProps) {
  const container = useRef<HTMLIFrameElement>(null);
  const client = useRef<MapFrameClient | null>(null);
  const [status, setStatus] = useState<Status>('loading');
  const [errorText, setErrorText] = useState('');
  const [stage, setStage] = useState('');

  // The frame for the component's life: its messages are listened for before its page loads.
  useEffect(() => {
    const frame = container.current;
    const origin = frameOriginFor(window.location.origin);
    if (frame === null || origin === null) return;
    const frameClient = new MapFrameClient(() => frame.contentWindow, origin);
    client.current = frameClient;
    frame.src = origin + MAP_FRAME_PATH;
    return () => {
      frameClient.close();
      if (client.current === frameClient) client.current = null;
    };
  }, []);

  useEffect(() => {
    let cancelled = false;
    const build = async () => {
      if (centerLat === null || centerLat === undefined || centerLng === null || centerLng === undefined) {
        setStatus('error');
        setErrorText('站点经纬度缺失，无法定位');
        return;
      }
      let reached = '';
      const enter = (next: string) => {
        reached = next;
        if (!cancelled) setStage(next);
      };
      try {
        enter('获取地图配置…');
        const key = await fetchMapKey();
        if (cancelled) return;
        enter('加载地图 SDK…');
        const frame = client.current;
        if (frame === null) throw new Error(FRAME_GONE_TEXT);
        await loadMapSdk(key, frame);
        if (cancelled || !container.current) return;
        enter('初始化地图…');
        // The frame creates the map (its console line included) and draws; a later run's map
        // replaces this one in the same place.
        await frame.draw({
          centerLat,
          centerLng,
          cellKeys,
          nearbyStations,
          coverageRadiusKm,
          showAllStationCircles,
          isOperator,
          communities,
        });
        if (!cancelled) setStatus('ready');
      } catch (error) {
        // A load the page left (the map went with it, or a newer build replaced it) failed for
        // no one: its frame was closed under it.
        if (cancelled) return;
        console.error('[StationCoverageMap] 地图加载失败:', error);
        setStatus('error');
        setErrorText(`${messageOf(error)}（${reached}）`);
      }
    };
    void build();
    return () => {
      cancelled = true;
    };
  }, [
    centerLat,
    centerLng,
    cellKeys,
    nearbyStations,
    coverageRadiusKm,
    showAllStationCircles,
    isOperator,
    communities,
  ]);

  const ready = status === 'ready';
  return (
    <div style={{ position: 'relative', width: '100%', height }} data-testid="coverage-map" data-status={status}>
      <iframe
        ref={container}
        title="覆盖地图"
        style={{
          display: 'block',
          width: '100%',
          height: '100%',
          border: 0,
          borderRadius: 8,
          overflow: 'hidden',
          background: '#e5e7eb',
          opacity: ready ? 1 : 0,
          transition: 'opacity 0.2s',
        }}
      />
      {!ready && (
        <div
          style={{
            position: 'absolute',
            inset: 0,
            background: '#fafafa',
            borderRadius: 8,
            display: 'flex',
            flexDirection: 'column',
            alignItems: 'center',
            justifyContent: 'center',
            gap: 8,
          }}
        >
          {status === 'loading' ? (
            <>
              <Spin />
              {stage !== '' && (
                <Typography.Text type="secondary" style={{ fontSize: 12 }}>
                  {stage}
                </Typography.Text>
              )}
            </>
          ) : (
            <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description={errorText || '地图暂不可用'} />
          )}
        </div>
      )}
    </div>
  );
}
