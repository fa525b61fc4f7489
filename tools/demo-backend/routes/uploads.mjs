// Image upload: stores the file part as it arrived and serves it back by path.
import { randomBytes } from 'node:crypto';
import { boundaryOf, parseMultipart } from '../multipart.mjs';
import { storeUpload, upload, userOfRequest } from '../state.mjs';
import { UNAUTHORIZED, fail, ok } from './reply.mjs';

const CATEGORY = /^[a-z_]{1,40}$/;
const EXTENSIONS = { 'image/png': '.png', 'image/jpeg': '.jpg', 'image/gif': '.gif', 'image/webp': '.webp' };

export default [
  {
    method: 'POST',
    path: '/api/v3/system/upload-image',
    handler: ({ req, raw }) => {
      if (userOfRequest(req) === null) return UNAUTHORIZED;
      const boundary = boundaryOf(req.headers['content-type']);
      if (boundary === null) return fail(400, '需要 multipart/form-data');
      const parts = parseMultipart(raw, boundary);
      if (parts === null) return fail(400, 'multipart 格式错误');
      const file = parts.find((p) => p.name === 'file');
      const category = parts.find((p) => p.name === 'category')?.data.toString('utf8') ?? 'chat_message';
      if (!file) return fail(400, '缺少文件');
      if (!CATEGORY.test(category)) return fail(400, '分类无效');
      const type = file.type ?? 'application/octet-stream';
      const path = `/uploads/${category}/${randomBytes(8).toString('hex')}${EXTENSIONS[type] ?? ''}`;
      storeUpload(path, type, Buffer.from(file.data));
      return ok({ url: path, filename: file.filename, size: file.data.length });
    },
  },
  {
    method: 'GET',
    prefix: '/uploads/',
    handler: ({ url }) => {
      const stored = upload(url.pathname);
      if (stored === null) return fail(404, 'not found');
      // Only image types are served as themselves, so an upload cannot become a page of this origin.
      const type = stored.type in EXTENSIONS ? stored.type : 'application/octet-stream';
      return {
        status: 200,
        bytes: stored.bytes,
        headers: { 'Content-Type': type, 'X-Content-Type-Options': 'nosniff', 'Cache-Control': 'no-store' },
      };
    },
  },
];
