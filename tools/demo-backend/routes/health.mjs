export default [
  {
    method: 'GET',
    path: '/api/v3/health',
    handler: () => ({ status: 200, json: { code: 0, msg: 'ok', data: { status: 'ok' } } }),
  },
];
