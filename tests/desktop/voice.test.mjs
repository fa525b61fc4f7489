// Voice announcements: speech reaches a recording espeak-ng first on PATH; clips are found
// beside the executable and fail to play where no audio output exists.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { withDesktop, hostBinary } from './harness.mjs';
import { appReady, hostCall } from './bridge.mjs';
import { fakeSpeech } from './speech.mjs';

withDesktop((desk) => {
  test('speaks the exact text through espeak-ng -v cmn on standard input; two quick calls overlap', { timeout: 90_000 }, async () => {
    const speech = fakeSpeech();
    try {
      const host = await desk.launchHost({ env: speech.env });
      await appReady(host.page);
      const texts = ['     您有新的服务订单，请及时处理订单编号 20261215', '-v en "$(rm -rf /)" `id` ; echo'];
      for (const text of texts) {
        assert.deepEqual(await hostCall(host.page, 'speak_text', { text }), { ok: true, value: null });
      }
      const runs = await speech.waitForRuns(2);
      assert.deepEqual(runs.map((r) => r.args), [['-v', 'cmn'], ['-v', 'cmn']]);
      assert.deepEqual(runs.map((r) => r.stdin).sort(), [...texts].sort());
      const [a, b] = runs;
      assert.ok(a.start < b.end && b.start < a.end, 'the two utterances overlap');
      // The preview is the first 20 characters, leading blanks included.
      const lines = host.logs.all.filter((l) => l.includes('[INFO] [quenmar::commands] 语音播报(TTS): '));
      assert.deepEqual(lines.map((l) => l.split('语音播报(TTS): ')[1]), ['     您有新的服务订单，请及时处理订', '-v en "$(rm -rf /)" ']);
    } finally {
      speech.remove();
    }
  });

  test('do-not-disturb and blank texts start no speech', { timeout: 90_000 }, async () => {
    const speech = fakeSpeech();
    try {
      const host = await desk.launchHost({ env: speech.env });
      await appReady(host.page);
      for (const text of ['', ' \t\n\u00a0\u3000']) {
        assert.deepEqual(await hostCall(host.page, 'speak_text', { text }), { ok: true, value: null });
      }
      assert.deepEqual(await hostCall(host.page, 'set_dnd', { enabled: true }), { ok: true, value: null });
      assert.deepEqual(await hostCall(host.page, 'speak_text', { text: '新订单' }), { ok: true, value: null });
      assert.deepEqual(await hostCall(host.page, 'play_voice_announcement', { notificationType: 'NOPE' }), { ok: true, value: null });
      await host.waitForLog(/\[INFO\] \[quenmar::commands\] 免打扰模式开启，语音已静音$/);
      await delay(800);
      assert.equal(speech.started(), 0);
      assert.ok(!host.logs.all.some((l) => l.includes('语音播报')));
    } finally {
      speech.remove();
    }
  });

  test('without espeak-ng the call still resolves and the failure is a warning', { timeout: 90_000 }, async () => {
    const host = await desk.launchHost({ env: { PATH: '/nonexistent' } });
    await appReady(host.page);
    assert.deepEqual(await hostCall(host.page, 'speak_text', { text: '新订单' }), { ok: true, value: null });
    await host.waitForLog(/\[WARN\] \[quenmar::commands\] \[voice\] SAPI TTS 失败: 创建 SpVoice 失败: No such file or directory \(os error 2\)$/);
  });

  test('plays the clip of each type from beside the executable; no audio output is a warning', { timeout: 90_000 }, async () => {
    const host = await desk.launchHost();
    await appReady(host.page);
    const voices = path.join(path.dirname(hostBinary()), 'assets', 'voices');
    const cases = [
      ['chat', 'chat_voice.mp3'],
      ['consignment', 'order_voice_3.mp3'],
      ['service_order', 'order_voice_2.mp3'],
      ['proxy_purchase', 'order_voice_1.mp3'],
    ];
    for (const [type, file] of cases) {
      assert.deepEqual(await hostCall(host.page, 'play_voice_announcement', { notificationType: type }), { ok: true, value: null });
      const line = await host.waitForLog(new RegExp(`\\[INFO\\] \\[quenmar::commands\\] 语音播报: ${type} \\((.*)\\)$`));
      assert.equal(line.match(/\((.*)\)$/)[1], path.join(voices, file));
    }
    // The test session has no sound server.
    await host.waitForLog(/\[WARN\] \[quenmar::commands\] \[voice\] mp3 播放失败: 获取音频输出失败: .+$/);
    for (const type of ['Chat', 'CHAT', ' chat', '']) {
      assert.deepEqual(await hostCall(host.page, 'play_voice_announcement', { notificationType: type }), { ok: false, error: `未知的订单通知类型: ${type}` });
    }
  });
});
