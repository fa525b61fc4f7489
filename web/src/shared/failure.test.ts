import { describe, expect, it } from 'vitest';
import { ApiError } from '@/api/client';
import { failureText } from '@/shared/failure';

describe('failure texts', () => {
  it.each([
    [new ApiError('需要平台管理员权限', 403), '加载失败: 需要平台管理员权限'],
    [new ApiError('', -1), '加载失败: 未知错误'],
    [new Error('url not allowed on the configured scope: x'), '加载失败: url not allowed on the configured scope: x'],
    ['Command save_file failed: disk full', '加载失败: Command save_file failed: disk full'],
    ['  ', '加载失败: 未知错误'],
    [{ message: 'not an error' }, '加载失败: 未知错误'],
    [undefined, '加载失败: 未知错误'],
  ])('%s', (error, text) => {
    expect(failureText('加载失败: ', error)).toBe(text);
  });
});
